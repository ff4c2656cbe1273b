// Thumbnails 512 + 256 of generated 12-megapixel JPEGs on all cores, next to `vipsthumbnail`
// making the 512 size of the same files in the same run.
//
//   thumbnails_bench [--count N] [--dir PATH] [--runs N]

#include "bench/support/generated_photo.h"
#include "host/media/thumbs/thumbnails.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

double seconds(const QElapsedTimer& timer) {
  return timer.nsecsElapsed() / 1e9;
}

// vipsthumbnail over all files: `processes` processes, each given an equal share of the files.
// Several processes run with one vips thread each (the fastest way to use every core on many
// files); a single process uses vips's own threads.
double runVips(const QStringList& files, const QString& outDir, int processes) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (processes > 1) environment.insert("VIPS_CONCURRENCY", "1");
  QElapsedTimer timer;
  timer.start();
  std::vector<std::unique_ptr<QProcess>> running;
  for (int p = 0; p < processes; ++p) {
    QStringList arguments{"-s", "512", "-o", outDir + "/%s.jpg[Q=82]"};
    for (int i = p; i < files.size(); i += processes) arguments << files[i];
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start("vipsthumbnail", arguments);
    running.push_back(std::move(process));
  }
  for (auto& process : running) {
    process->waitForFinished(-1);
    if (process->exitCode() != 0) {
      std::fprintf(stderr, "vipsthumbnail failed: %s\n", process->readAllStandardError().data());
    }
  }
  return seconds(timer);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int count = 200;
  int runs = 3;
  QString base = QDir::tempPath();
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--count") count = args[i + 1].toInt();
    if (args[i] == "--runs") runs = args[i + 1].toInt();
    if (args[i] == "--dir") base = args[i + 1];
  }
  QTemporaryDir dir(base + "/thumbnails_bench-XXXXXX");
  QDir().mkpath(dir.filePath("vips"));
  const int cores = QThread::idealThreadCount();

  std::printf("generating %d 4000x3000 JPEGs...\n", count);
  QStringList files;
  for (int i = 0; i < count; ++i)
    files << dir.filePath(QString("photo%1.jpg").arg(i, 4, 10, QChar('0')));
  QtConcurrent::blockingMap(files, [](const QString& file) {
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(vellora::bench::generatedPhoto(qHash(file)));
  });
  qint64 totalBytes = 0;
  for (const QString& file : files) totalBytes += QFile(file).size();
  std::printf("  %.1f MiB in all\n", totalBytes / 1048576.0);

  QThreadPool pool;
  pool.setMaxThreadCount(cores);
  const auto runOurs = [&]() {
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
      pool.start([&failures, file] {
        const auto result = vellora::host::thumbs::thumbnails(file, {512, 256}, false);
        if (!result || result->size() != 2) ++failures;
      });
    }
    pool.waitForDone();
    if (failures > 0) std::fprintf(stderr, "%d files failed\n", failures.load());
    return seconds(timer);
  };

  const bool haveVips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();
  // One pass of each first: page cache, plug-in loading, and a check that both work.
  runOurs();
  if (haveVips) runVips(files, dir.filePath("vips"), cores);

  double ours = 1e30;
  double vipsParallel = 1e30;
  double vipsSingle = 1e30;
  for (int run = 0; run < runs; ++run) {
    ours = std::min(ours, runOurs());
    if (haveVips) {
      vipsParallel = std::min(vipsParallel, runVips(files, dir.filePath("vips"), cores));
      vipsSingle = std::min(vipsSingle, runVips(files, dir.filePath("vips"), 1));
    }
  }
  std::printf("%d files, %d cores, best of %d runs\n", count, cores, runs);
  std::printf(
      "  thumbnails 512+256 (%2d threads)         : %.3f s  %.1f files/s  %.2f ms/file/core\n",
      cores, ours, count / ours, ours * cores * 1000 / count);
  if (!haveVips) {
    std::printf("  vipsthumbnail not found: no ratio\n");
    return 0;
  }
  const double vips = std::min(vipsParallel, vipsSingle);
  std::printf("  vipsthumbnail 512, %2d procs x 1 thread : %.3f s  %.1f files/s\n", cores,
              vipsParallel, count / vipsParallel);
  std::printf("  vipsthumbnail 512, 1 proc x all threads : %.3f s  %.1f files/s\n", vipsSingle,
              count / vipsSingle);
  std::printf("  ratio (best vipsthumbnail time / ours): %.2fx (target >= 1.0x)\n", vips / ours);
  return 0;
}
