// The media channel with its decodes in helper processes next to the same channel decoding in
// this process, in the same run and on the same files: "probe" of JPEGs and MP4s (batches of
// 500, as the library scanner sends them) and "thumbnails" 512 + 256 of 12-megapixel JPEGs
// (all sent at once, as the thumbnail queue does; the gate of four holds both sides). Peers:
// `exiftool -fast2` over the same files (one process) and `vipsthumbnail` making the 512
// size. Every side runs once untimed first (page cache, helper start, plug-ins); each figure
// is the best of its timed runs.
//
//   media_helper_bench [--jpegs N] [--videos N] [--photos N] [--runs N] [--dir PATH]

#include "bench/support/generated_photo.h"
#include "bench/support/probe_files.h"
#include "engine/method_channel.h"
#include "host/media/in_process_services.h"
#include "host/media/media_services.h"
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
#include <QThread>
#include <QtConcurrent>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vellora::engine;
namespace fx = vellora::testing::probe;

namespace {

// Generates its input files in a temporary directory, then puts the same requests to two channels,
// one over the default media services and one over the in-process services. Requests pass through
// callAll, which turns asynchronous channel calls into a blocking wait; probeAnswers and
// thumbnailAnswers then boil the replies down to a count of complete answers. main compares those
// counts with the file counts before it times anything and exits with 1 if one falls short. After
// that it times both channels and whichever command-line tools are installed, and prints times and
// ratios.
constexpr int kBatch = 500;

// One channel over one set of services, as the main window sets it up.
struct Channel {
  // The handler captures `this`, so a Channel must stay at the address where it was built; copying
  // or moving one would leave the handler pointing at the old object.
  explicit Channel(vellora::host::media::MediaServices services) : media(std::move(services)) {
    channel.setMethodCallHandler(
        [this](const MethodCall& call, MethodResult result) { media.handle(call, result); });
  }
  // Declaration order matters: `channel` takes the registry's address and its handler uses
  // `media`, so both are declared first, which builds them earlier and destroys them later.
  ChannelRegistry registry;
  vellora::host::MediaChannel media;
  MethodChannel channel{QStringLiteral("vellora/media"), &registry};
};

// Sends every call at once and returns their replies when all have come.
QList<MethodReply> callAll(MethodChannel& channel,
                           const QList<QPair<QString, QVariantMap>>& calls) {
  // Given its full size before any call goes out, because replies are stored by call index rather
  // than in order of arrival.
  QList<MethodReply> replies(calls.size());
  int left = static_cast<int>(calls.size());
  QEventLoop loop;
  std::vector<QCoro::Task<>> tasks;
  for (qsizetype i = 0; i < calls.size(); ++i) {
    tasks.push_back([&](qsizetype at) -> QCoro::Task<> {
      replies[at] = co_await channel.invokeMethod(calls[at].first, calls[at].second);
      if (--left == 0) loop.quit();
    }(i));
  }
  // Quitting a loop that has not started has no effect, so if the count is already zero, entering
  // exec() would wait forever. An empty call list also takes this way out.
  if (left > 0) loop.exec();
  return replies;
}

// Counts the result maps that contain `key`. Batches go out one after another, because callAll
// returns only when the batch is answered: 1,200 paths become requests of 500, 500 and 200. An
// empty path list sends nothing and gives 0.
int probeAnswers(MethodChannel& channel, const QStringList& paths, const char* key) {
  int complete = 0;
  for (qsizetype at = 0; at < paths.size(); at += kBatch) {
    const auto replies =
        callAll(channel, {{"probe", {{"paths", QVariant(paths.mid(at, kBatch))}}}});
    // contains() adds 1 or 0, so the presence of the key counts, not its value.
    for (const QVariant& map : replies[0].value().toList()) complete += map.toMap().contains(key);
  }
  return complete;
}

// Puts one call per photo into a single callAll, so limiting how many decode at once is left to
// the channel. The result counts photos, not thumbnails: 200 photos with two sizes each give at
// most 200.
int thumbnailAnswers(MethodChannel& channel, const QStringList& photos) {
  QList<QPair<QString, QVariantMap>> calls;
  for (const QString& photo : photos) {
    calls.append({"thumbnails", {{"path", photo}, {"sizes", QVariantList{512, 256}}}});
  }
  int complete = 0;
  for (const MethodReply& reply : callAll(channel, calls)) {
    complete += reply.value().toList().size() == 2;
  }
  return complete;
}

bool runTool(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  // Output goes to the null device, so nothing piles up in QProcess buffers and no time is spent
  // reading it.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(program, arguments);
  // -1 removes the default limit of 30 seconds, which a long run could exceed. A program that
  // fails to start makes waitForFinished return false.
  return process.waitForFinished(-1) && process.exitCode() == 0;
}

// vipsthumbnail in `processes` processes of one thread each, sharing the files.
bool runVips(const QStringList& files, const QString& outDir, int processes) {
  // Starts from the inherited environment, so that PATH and the like survive, and changes a single
  // variable.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VIPS_CONCURRENCY", "1");
  // QProcess can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> running;
  // All processes are started before the first wait below, which is what makes them run side by
  // side.
  for (int p = 0; p < processes; ++p) {
    QStringList arguments{"-s", "512", "-o", outDir + "/%s.jpg[Q=82]"};
    // Deals the files out in strides: with 4 processes and 10 files, process 0 gets files 0, 4 and
    // 8, and process 3 gets 3 and 7. Shares differ by at most one file.
    for (qsizetype i = p; i < files.size(); i += processes) arguments << files[i];
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start("vipsthumbnail", arguments);
    running.push_back(std::move(process));
  }
  bool ok = true;
  // `ok` stands last so that every process is waited for, even after an earlier one failed. With
  // `ok` first, the short circuit would skip the wait and the QProcess destructor would kill a
  // process still running.
  for (auto& process : running) ok = process->waitForFinished(-1) && process->exitCode() == 0 && ok;
  return ok;
}

void print(const char* name, int files, double seconds) {
  std::printf("  %-44s %8.3f s  %9.1f files/s\n", name, seconds, files / seconds);
}

// All times are in seconds. With pool 1.1, in-process 1.0 and peer 2.2 it prints +10.0 % and
// 2.00x; a ratio above 1 means the pool was faster than the peer. A peer time of 0 means it was
// not measured, and that part is left out.
void compare(const char* what, double pool, double inProcess, double peer, const char* peerName) {
  std::printf("  %s: helper pool costs %+.1f %% against in-process (target < 10 %%)", what,
              (pool / inProcess - 1) * 100);
  if (peer > 0) std::printf("; %s / pool: %.2fx (target > 1)", peerName, peer / pool);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int jpegCount = 10000;
  int videoCount = 200;
  int photoCount = 200;
  int runs = 3;
  QString base = QDir::tempPath();
  const QStringList args = app.arguments();
  // Options are read as name and value pairs. An unknown name is skipped together with its value,
  // and a last name without a value is ignored.
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--jpegs") jpegCount = args[i + 1].toInt();
    if (args[i] == "--videos") videoCount = args[i + 1].toInt();
    if (args[i] == "--photos") photoCount = args[i + 1].toInt();
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--dir") base = args[i + 1];
  }
  // The directory and everything made in it are removed when `dir` goes out of scope, on the early
  // returns too.
  QTemporaryDir dir(base + "/media_helper_bench-XXXXXX");
  for (const char* sub : {"video", "photo", "vips"}) QDir().mkpath(dir.filePath(sub));

  std::printf("making %d JPEGs, %d MP4s and %d 12-megapixel photos …\n", jpegCount, videoCount,
              photoCount);
  const QStringList jpegs = vellora::bench::makeProbeJpegs(dir.path(), jpegCount);
  if (jpegs.size() != jpegCount) return 1;
  const QString clip = dir.filePath("base.mp4");
  // Only one clip is encoded; the videos are copies of it under their own names.
  if (!fx::writeClip(clip, {640, 360}, 2)) return 1;
  QStringList videos;
  for (int i = 0; i < videoCount; ++i) {
    const QString path = dir.filePath(QString("video/CLIP_%1.mp4").arg(i, 3, 10, QChar('0')));
    if (!QFile::copy(clip, path)) return 1;
    videos << path;
  }
  QStringList photos;
  for (int i = 0; i < photoCount; ++i) {
    photos << dir.filePath(QString("photo/photo%1.jpg").arg(i, 4, 10, QChar('0')));
  }
  // Spreads the work over the global thread pool and returns only when every photo has been
  // handled, so the channels never meet a half-written file. The path's hash is passed on, so the
  // argument varies with the file name.
  QtConcurrent::blockingMap(photos, [](const QString& file) {
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(vellora::bench::generatedPhoto(qHash(file)));
  });

  Channel pool(vellora::host::media::defaultMediaServices());
  Channel inProcess(vellora::host::media::inProcessMediaServices());
  // These calls check the answers and also serve as untimed first runs. The first wrong count ends
  // the chain, and the program stops before printing any figure.
  if (probeAnswers(pool.channel, jpegs, "dateTime") != jpegCount ||
      probeAnswers(inProcess.channel, jpegs, "dateTime") != jpegCount ||
      probeAnswers(pool.channel, videos, "durationMs") != videoCount ||
      thumbnailAnswers(pool.channel, photos) != photoCount ||
      thumbnailAnswers(inProcess.channel, photos) != photoCount) {
    std::fprintf(stderr, "answers are incomplete\n");
    return 1;
  }
  // A tool that is not found keeps its time at 0, which drops its rows and its ratio from the
  // output.
  const bool haveExiftool = !QStandardPaths::findExecutable("exiftool").isEmpty();
  const bool haveVips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();
  const int cores = QThread::idealThreadCount();
  std::printf("%d processors, best of %d runs after one untimed run each\n", cores, runs);

  std::printf("probe, %d JPEGs\n", jpegCount);
  const double jpegPool =
      vellora::bench::bestSeconds(runs, [&] { probeAnswers(pool.channel, jpegs, "dateTime"); });
  const double jpegIn = vellora::bench::bestSeconds(
      runs, [&] { probeAnswers(inProcess.channel, jpegs, "dateTime"); });
  double jpegExiftool = 0;
  if (haveExiftool) {
    jpegExiftool = vellora::bench::bestSeconds(runs, [&] {
      // exiftool is given the folder instead of a list of paths, so one process finds the files
      // itself and the command line stays short even for 10,000 files.
      runTool("exiftool",
              {"-fast2", "-DateTimeOriginal", "-ImageSize", "-q", "-T", dir.filePath("jpeg")});
    });
  }
  print("helper pool", jpegCount, jpegPool);
  print("in process", jpegCount, jpegIn);
  if (haveExiftool) print("exiftool -fast2 (one process)", jpegCount, jpegExiftool);
  compare("JPEG probe", jpegPool, jpegIn, jpegExiftool, "exiftool");

  std::printf("probe, %d MP4s\n", videoCount);
  const double videoPool =
      vellora::bench::bestSeconds(runs, [&] { probeAnswers(pool.channel, videos, "durationMs"); });
  const double videoIn = vellora::bench::bestSeconds(
      runs, [&] { probeAnswers(inProcess.channel, videos, "durationMs"); });
  double videoExiftool = 0;
  if (haveExiftool) {
    videoExiftool = vellora::bench::bestSeconds(runs, [&] {
      runTool("exiftool", {"-fast2", "-Duration", "-ImageSize", "-CreationDate", "-q", "-T",
                           dir.filePath("video")});
    });
  }
  print("helper pool", videoCount, videoPool);
  print("in process", videoCount, videoIn);
  if (haveExiftool) print("exiftool -fast2 (one process)", videoCount, videoExiftool);
  compare("MP4 probe", videoPool, videoIn, videoExiftool, "exiftool");

  std::printf("thumbnails 512 + 256, %d 12-megapixel JPEGs, gate of %d\n", photoCount,
              vellora::host::MediaChannel::kThumbnailGate);
  const double thumbsPool =
      vellora::bench::bestSeconds(runs, [&] { thumbnailAnswers(pool.channel, photos); });
  const double thumbsIn =
      vellora::bench::bestSeconds(runs, [&] { thumbnailAnswers(inProcess.channel, photos); });
  double vipsGate = 0;
  double vipsAll = 0;
  if (haveVips) {
    // Uses the channel's own gate as the process count, so both sides work on equally many photos
    // at once.
    vipsGate = vellora::bench::bestSeconds(runs, [&] {
      runVips(photos, dir.filePath("vips"), vellora::host::MediaChannel::kThumbnailGate);
    });
    vipsAll =
        vellora::bench::bestSeconds(runs, [&] { runVips(photos, dir.filePath("vips"), cores); });
  }
  print("helper pool", photoCount, thumbsPool);
  print("in process", photoCount, thumbsIn);
  if (haveVips) {
    // The 4 in this label is plain text while the run takes its count from kThumbnailGate, so the
    // two have to be changed together.
    print("vipsthumbnail 512, 4 processes x 1 thread", photoCount, vipsGate);
    print("vipsthumbnail 512, one process per core", photoCount, vipsAll);
  }
  compare("thumbnails", thumbsPool, thumbsIn, std::max(vipsGate, 0.0), "vipsthumbnail (4 procs)");
  if (haveVips) {
    // Kept apart from compare, which gets the run matched to the gate. Here the tool may use every
    // processor: 3.0 s against 2.0 s for the pool prints 1.50x.
    std::printf("  vipsthumbnail (%d procs) / pool: %.2fx\n", cores, vipsAll / thumbsPool);
  }
  return 0;
}
