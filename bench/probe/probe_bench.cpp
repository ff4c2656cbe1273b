// "probe" on the media channel over 2,000 JPEGs and 50 MP4s made by the test fixtures, sent in
// batches of 500 as the library scanner sends them, next to `exiftool -fast2 -DateTimeOriginal
// -ImageSize` over the same JPEGs (one process for all of them) and `ffprobe` over the same
// MP4s (one process per file, as it takes one file), in the same run. Every side runs once
// untimed first (page cache, plug-ins): each figure is the best of its timed runs.
//
//   probe_bench [--jpegs N] [--videos N] [--runs N] [--dir PATH]

#include "bench/support/probe_files.h"
#include "engine/method_channel.h"
#include "host/media_channel.h"
#include "tests/host/probe/probe_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vellora::engine;
namespace fx = vellora::testing::probe;

namespace {

// Measures how quickly the media channel answers probe requests and sets the result against
// external tools. main makes the fixtures, connects one MediaChannel to a method channel and sends
// every request through probeThroughChannel, which joins the batch replies into one list. Two
// untimed passes come first, and their answers must be complete or the program exits with 1. JPEGs
// and MP4s are then timed in turn, and a tool that is not installed leaves just the channel's own
// figure.
constexpr int kBatch = 500;

// Returns the result maps of all batches in the order of `paths` batches. A new batch is sent only
// after the reply to the last one has ended its event loop, so at most 500 paths are under way at
// a time.
QVariantList probeThroughChannel(MethodChannel& channel, const QStringList& paths) {
  QVariantList all;
  for (qsizetype at = 0; at < paths.size(); at += kBatch) {
    QEventLoop loop;
    QVariantMap arguments{{QStringLiteral("paths"), QVariant(paths.mid(at, kBatch))}};
    // The lambda has a name because the coroutine reads its captures through the closure object.
    // `run`, `arguments` and `loop` must therefore stay alive until the reply has been stored.
    auto run = [&]() -> QCoro::Task<> {
      auto call = channel.invokeMethod(QStringLiteral("probe"), arguments);
      const MethodReply reply = co_await std::move(call);
      all += reply.value().toList();
      // Comes last, after the reply has been added, so the outer function continues with complete
      // data.
      loop.quit();
    };
    auto task = run();
    loop.exec();
  }
  return all;
}

// On failure it returns false and leaves `output` untouched. Without an `output` pointer the text
// is still collected by QProcess but not copied out.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return false;
  if (output != nullptr) *output = process.readAllStandardOutput();
  return true;
}

void printRate(const char* name, int files, double seconds) {
  std::printf("  %-52s %8.3f s  %9.0f files/s\n", name, seconds, files / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int jpegCount = 2000;
  int videoCount = 50;
  int runs = 3;
  QString dirPath = QDir::tempPath();
  const QStringList args = app.arguments();
  // Takes two arguments at a time: in `--runs 5 --dir` the last name has no value, so the default
  // directory stays. --runs is raised to at least 1.
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--jpegs") jpegCount = args[i + 1].toInt();
    if (args[i] == "--videos") videoCount = args[i + 1].toInt();
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--dir") dirPath = args[i + 1];
  }
  QTemporaryDir dir(dirPath + "/probe_bench-XXXXXX");
  QDir().mkpath(dir.filePath("video"));

  std::printf("making %d JPEGs and %d MP4s …\n", jpegCount, videoCount);
  const QStringList jpegs = vellora::bench::makeProbeJpegs(dir.path(), jpegCount);
  if (jpegs.size() != jpegCount) {
    std::fprintf(stderr, "cannot make the JPEGs\n");
    return 1;
  }
  QStringList videos;
  for (int i = 0; i < videoCount; ++i) {
    const QString path = dir.filePath(QString("video/CLIP_%1.mp4").arg(i, 3, 10, QChar('0')));
    // Each clip is written separately instead of copied: the third argument cycles through 1, 2,
    // 3, 4, and the identifier tag runs CID-0, CID-1 and so on.
    if (!fx::writeClip(path, {640, 360}, 1 + i % 4,
                       {"-movflags", "use_metadata_tags", "-metadata",
                        QString("com.apple.quicktime.content.identifier=CID-%1").arg(i)})) {
      std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
      return 1;
    }
    videos << path;
  }

  // The registry and `media` are declared before `channel`, which refers to both, so they are
  // destroyed after it.
  ChannelRegistry registry;
  vellora::host::MediaChannel media;
  MethodChannel channel(QStringLiteral("vellora/media"), &registry);
  channel.setMethodCallHandler(
      [&media](const MethodCall& call, MethodResult result) { media.handle(call, result); });

  // A first pass reads every file into the page cache and checks the answers.
  const QVariantList jpegMaps = probeThroughChannel(channel, jpegs);
  const QVariantList videoMaps = probeThroughChannel(channel, videos);
  // Counts the maps that have `key`, whatever its value.
  const auto complete = [](const QVariantList& maps, const char* key) {
    return std::count_if(maps.begin(), maps.end(),
                         [key](const QVariant& map) { return map.toMap().contains(key); });
  };
  // The two JPEG keys are counted separately, so a single file out of 2,000 without a contentId
  // gives 1999 and stops the benchmark.
  if (complete(jpegMaps, "dateTime") != jpegCount || complete(jpegMaps, "contentId") != jpegCount ||
      complete(videoMaps, "durationMs") != videoCount) {
    std::fprintf(stderr, "probe answers are incomplete\n");
    return 1;
  }

  std::printf("probe, %d processors, best of %d runs\n", QThread::idealThreadCount(), runs);
  const double oursJpeg =
      vellora::bench::bestSeconds(runs, [&] { probeThroughChannel(channel, jpegs); });
  printRate("vellora/media probe, JPEG", jpegCount, oursJpeg);

  const bool haveExiftool = !QStandardPaths::findExecutable("exiftool").isEmpty();
  if (haveExiftool) {
    const QStringList exiftoolArgs{"-fast2", "-DateTimeOriginal", "-ImageSize", "-q",
                                   "-T",     dir.filePath("jpeg")};
    QByteArray table;
    // This untimed run warms up exiftool and also captures its table. With -T it prints one line
    // per file, so the newlines give the number of files read; a different number is reported, but
    // the run goes on.
    runTool("exiftool", exiftoolArgs, &table);
    if (table.count('\n') != jpegCount) {
      std::fprintf(stderr, "exiftool read %lld files\n", static_cast<long long>(table.count('\n')));
    }
    const double exiftool =
        vellora::bench::bestSeconds(runs, [&] { runTool("exiftool", exiftoolArgs); });
    printRate("exiftool -fast2 -DateTimeOriginal -ImageSize, JPEG", jpegCount, exiftool);
    // Above 1 the channel is faster: 2.0 s for exiftool against 0.25 s here prints 8.0x.
    std::printf("  ratio (exiftool time / ours): %.1fx (target >= 5x)\n", exiftool / oursJpeg);
  } else {
    std::printf("  exiftool not found: no reference for JPEG\n");
  }

  const double oursVideo =
      vellora::bench::bestSeconds(runs, [&] { probeThroughChannel(channel, videos); });
  printRate("vellora/media probe, MP4", videoCount, oursVideo);
  if (!QStandardPaths::findExecutable("ffprobe").isEmpty()) {
    // One timed run covers all videos, one process after another, so the start of each process is
    // part of the figure and the rate is comparable with the channel's.
    const double ffprobe = vellora::bench::bestSeconds(runs, [&] {
      for (const QString& video : videos) {
        runTool("ffprobe",
                {"-v", "error", "-show_entries", "format=duration:format_tags:stream=width,height",
                 "-of", "json", video});
      }
    });
    printRate("ffprobe (one process per file), MP4", videoCount, ffprobe);
    std::printf("  ratio (ffprobe time / ours): %.1fx\n", ffprobe / oursVideo);
  } else {
    std::printf("  ffprobe not found: no reference for MP4\n");
  }
  return 0;
}
