// The thumbnail of a 48-megapixel TIFF scan (8000 x 6000, 8-bit RGB, uncompressed and LZW,
// orientation 6), which may take 2 s, next to vipsthumbnail making the same size of the same
// file in the same run.
//
//   large_tiff_bench [--runs N] [--dir PATH]

#include "host/media/thumbs/thumbnails.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Returns the shortest pass in seconds. The first failed pass ends the series with -1, whatever
// the earlier passes took.
double timed(const std::function<bool()>& run, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (!run()) {
      std::fprintf(stderr, "failed\n");
      return -1;
    }
    best = std::min(best, timer.nsecsElapsed() / 1e9);
  }
  return best;
}

bool run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // The wait has no time limit, and it returns false when the program could not be started.
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int runs = 5;
  QString base = QDir::tempPath();
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--runs") runs = args[i + 1].toInt();
    if (args[i] == "--dir") base = args[i + 1];
  }
  QTemporaryDir dir(base + "/large_tiff_bench-XXXXXX");
  QImage scan(8000, 6000, QImage::Format_RGB888);
  scan.fill(QColor(200, 190, 170));
  QPainter painter(&scan);
  // The last rectangle starts at x 7670 and would end at 8070, so the painter clips it at the
  // 8000-pixel edge; its red value is 236, still within 255.
  for (int i = 0; i < 60; ++i) painter.fillRect(i * 130, i * 95, 400, 300, QColor(i * 4, 90, 200));
  painter.end();
  const bool haveExiftool = !QStandardPaths::findExecutable("exiftool").isEmpty();
  const bool haveVips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();
  for (const char* compression : {"none", "lzw"}) {
    const QString file = dir.filePath(QString("scan-%1.tif").arg(compression));
    QImageWriter writer(file, "tiff");
    // Qt's TIFF writer takes 1 for LZW and 0 for no compression.
    writer.setCompression(QByteArray(compression) == "lzw" ? 1 : 0);
    if (!writer.write(scan)) return 1;
    // The # makes exiftool take 6 as the raw tag value, a quarter turn. Without exiftool the bench
    // still runs, on a file that skips this step.
    if (haveExiftool) run("exiftool", {"-q", "-overwrite_original", "-Orientation#=6", file});
    const double ours = timed(
        [&] {
          return vellora::host::thumbs::thumbnails(file, {512, 256}, false).has_value();
        },
        runs);
    std::printf("48 MP TIFF (%s), best of %d\n", compression, runs);
    std::printf("  thumbnails 512+256             : %.3f s (target < 2 s)\n", ours);
    if (haveVips) {
      const double vips = timed(
          [&] {
            // vipsthumbnail replaces %s with the input's base name, giving scan-lzw-vips.jpg for
            // the LZW file. It makes one size, while the call above asks for two.
            return run("vipsthumbnail", {"-s", "512", "-o", dir.filePath("%s-vips.jpg"), file});
          },
          runs);
      std::printf("  vipsthumbnail 512              : %.3f s\n", vips);
    }
  }
  return 0;
}
