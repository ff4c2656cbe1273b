// Thumbnails of generated 12-megapixel JPEGs through the app's own path, next to
// `vipsthumbnail` on the same files in the same run.
//
// Ours: the media bridge asks the host's media channel (in process, on one channel registry)
// for the thumbnails of one file at a time in each of four lanes, as the thumbnail queue keeps
// four items in flight; the channel's gate runs at most four at once. The queue asks for two
// sizes (683 and 342 for a 4:3 picture: the shorter sides come out at 512 and 256).
// Theirs: `vipsthumbnail` in four processes of one thread each (VIPS_CONCURRENCY=1), each
// given a quarter of the files, making one size: 683 on the longer side.
//
// Printed: wall time and files per CPU-second (this process's CPU with its media helpers' for
// ours, the children's for vipsthumbnail), for ours with both sizes (more work than vipsthumbnail
// does: labelled) and for ours with the 683 size alone (the same work). Every timed side runs right
// after its own warm-up over the first files; each side's best of `--runs` is kept.
//
//   thumbnails_bench [--count N] [--runs N] [--dir PATH]

#include "app/library/media_bridge.h"
#include "app/library/thumbnail_queue.h"
#include "bench/support/bench_support.h"
#include "bench/support/generated_photo.h"
#include "engine/method_channel.h"
#include "host/media_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vellora;
using vellora::bench::await;

namespace {

constexpr int kLanes = host::MediaChannel::kThumbnailGate;

struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
  void keepBest(const Timing& other) {
    wall = std::min(wall, other.wall);
    cpu = std::min(cpu, other.cpu);
  }
};

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This process's CPU time with that of its live children (the media helpers, which do the
// decoding) and of the children already waited for.
double processTreeCpuSeconds() {
  double total = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
  const double tick = double(sysconf(_SC_CLK_TCK));
  const QString self = QString::number(getpid());
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces: the fields start after its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // From the state on: state(0) ppid(1) ... utime(11) stime(12).
    if (fields.size() < 13 || fields[1] != self.toLatin1()) continue;
    total += (fields[11].toDouble() + fields[12].toDouble()) / tick;
  }
  return total;
}

// One lane of the app's path: its share of the files, one after another.
QCoro::Task<int> lane(library::MediaBridge& media, QStringList files, QList<qint64> sizes) {
  int failures = 0;
  for (const QString& file : files) {
    auto asking = media.thumbnailsFor(file, sizes);
    const auto made = co_await std::move(asking);
    if (!made || made->size() != sizes.size()) ++failures;
  }
  co_return failures;
}

Timing runOurs(library::MediaBridge& media, const QStringList& files, const QList<qint64>& sizes) {
  const double cpu = processTreeCpuSeconds();
  QElapsedTimer timer;
  timer.start();
  std::vector<QCoro::Task<int>> lanes;
  for (int l = 0; l < kLanes; ++l) {
    QStringList share;
    for (int i = l; i < files.size(); i += kLanes) share << files[i];
    lanes.push_back(lane(media, share, sizes));
  }
  int failures = 0;
  for (auto& running : lanes) failures += await(std::move(running));
  const Timing timing{double(timer.nsecsElapsed()) / 1e9, processTreeCpuSeconds() - cpu};
  if (failures > 0) std::fprintf(stderr, "ours: %d files failed\n", failures);
  return timing;
}

Timing runVips(const QStringList& files, const QString& outDir, qint64 size) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VIPS_CONCURRENCY", "1");
  const double cpu = cpuSeconds(RUSAGE_CHILDREN);
  QElapsedTimer timer;
  timer.start();
  std::vector<std::unique_ptr<QProcess>> running;
  for (int p = 0; p < kLanes; ++p) {
    QStringList arguments{"-s", QString::number(size), "-o", outDir + "/%s.jpg[Q=82]"};
    for (int i = p; i < files.size(); i += kLanes) arguments << files[i];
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
  return {double(timer.nsecsElapsed()) / 1e9, cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

void print(const char* label, const Timing& t, int count) {
  std::printf("  %-44s: %7.3f s  %6.1f files/s  %6.2f files/CPU-s\n", label, t.wall, count / t.wall,
              count / t.cpu);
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
    if (args[i] == "--count") count = std::max(kLanes, args[i + 1].toInt());
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--dir") base = args[i + 1];
  }
  QTemporaryDir dir(base + "/thumbnails_bench-XXXXXX");
  QDir().mkpath(dir.filePath("vips"));

  std::printf("generating %d 4000x3000 JPEGs...\n", count);
  QStringList files;
  for (int i = 0; i < count; ++i)
    files << dir.filePath(QString("photo%1.jpg").arg(i, 4, 10, QChar('0')));
  QtConcurrent::blockingMap(files, [](const QString& file) {
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(vellora::bench::generatedPhoto(qHash(file)));
  });
  qint64 totalBytes = 0;
  for (const QString& file : files) totalBytes += QFile(file).size();
  std::printf("  %.1f MiB in all\n", totalBytes / 1048576.0);

  engine::ChannelRegistry registry;
  host::MediaChannel hostMedia;
  registry.setHandler(library::MediaBridge::kChannel,
                      [&](const engine::MethodCall& call, engine::MethodResult result) {
                        hostMedia.handle(call, result);
                      });
  library::MediaBridge media(&registry);

  const qint64 large = library::fitThumbnailSize(512, 4000, 3000);
  const qint64 small = library::fitThumbnailSize(256, 4000, 3000);
  const QStringList warmUp = files.mid(0, std::min<qsizetype>(files.size(), kLanes * 2));
  const bool haveVips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();

  Timing bothSizes;
  Timing largeOnly;
  Timing vips;
  for (int run = 0; run < runs; ++run) {
    runOurs(media, warmUp, {large, small});
    bothSizes.keepBest(runOurs(media, files, {large, small}));
    runOurs(media, warmUp, {large});
    largeOnly.keepBest(runOurs(media, files, {large}));
    if (haveVips) {
      runVips(warmUp, dir.filePath("vips"), large);
      vips.keepBest(runVips(files, dir.filePath("vips"), large));
    }
  }

  std::printf(
      "%d files, %d at a time on each side (ours: four lanes through the channel's gate; "
      "vipsthumbnail: four processes x 1 thread), best of %d runs\n",
      count, kLanes, runs);
  print(QString("ours, %1 + %2 (two sizes: more work)").arg(large).arg(small).toUtf8().constData(),
        bothSizes, count);
  print(QString("ours, %1 only").arg(large).toUtf8().constData(), largeOnly, count);
  if (!haveVips) {
    std::printf("  vipsthumbnail not found: no ratio\n");
    return 0;
  }
  print(QString("vipsthumbnail, %1 only").arg(large).toUtf8().constData(), vips, count);
  std::printf("  same work (%lld only), vipsthumbnail time / ours : %.2fx wall, %.2fx per CPU-s\n",
              static_cast<long long>(large), vips.wall / largeOnly.wall, vips.cpu / largeOnly.cpu);
  std::printf("  unequal work (ours two sizes, theirs one)      : %.2fx wall, %.2fx per CPU-s\n",
              vips.wall / bothSizes.wall, vips.cpu / bothSizes.cpu);
  return 0;
}
