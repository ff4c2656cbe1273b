// The background thumbnail pass over generated 12-megapixel JPEGs, through the host's real
// media channel on an in-process registry, next to the host's own thumbnail work on the same
// files in the same run (the same two sizes, four at a time as the channel's gate allows).
// The queue's target: under 10 % over the host's own time. Each timed side runs right after
// a warm-up of its own over a few of the files.
//
// The files are `--distinct` different photos, each linked into the tree many times over, so
// that every run reads the same few hundred megabytes from the page cache.
//
//   thumbnail_queue_bench [--count N] [--distinct N] [--runs N] [--dir PATH]

#include "app/core/clock.h"
#include "app/database/library_index_database.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/media_bridge.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "bench/support/bench_support.h"
#include "bench/support/generated_photo.h"
#include "bench/thumbnail_queue/host_thumbnail_run.h"
#include "engine/method_channel.h"
#include "host/bookmarks_channel.h"
#include "host/media/thumbs/thumbnails.h"
#include "host/media_channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace vellora;
using namespace vellora::library;
using vellora::bench::await;

namespace {

QCoro::Task<std::vector<std::optional<MediaProbe>>> fixedProbe(QStringList paths) {
  MediaProbe probe;
  probe.width = 4000;
  probe.height = 3000;
  probe.orientation = 1;
  co_return std::vector<std::optional<MediaProbe>>(std::size_t(paths.size()), probe);
}

double seconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int count = 2000;
  int distinct = 100;
  int runs = 2;
  QString base = QDir::tempPath();
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--count") count = args[i + 1].toInt();
    if (args[i] == "--distinct") distinct = args[i + 1].toInt();
    if (args[i] == "--runs") runs = std::max(1, args[i + 1].toInt());
    if (args[i] == "--dir") base = args[i + 1];
  }
  distinct = std::clamp(distinct, 1, count);

  QTemporaryDir work(base + "/thumbnail_queue_bench-XXXXXX");
  qputenv("XDG_DATA_HOME", work.filePath("data").toUtf8());
  const QString thumbs = work.filePath("thumbs");
  setThumbnailFolderHook([thumbs] { return thumbs; });

  std::printf("generating %d distinct 4000x3000 JPEGs...\n", distinct);
  QStringList sources;
  for (int i = 0; i < distinct; ++i) sources << work.filePath(QString("source%1.jpg").arg(i));
  QtConcurrent::blockingMap(sources, [](const QString& file) {
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(vellora::bench::generatedPhoto(qHash(file)));
  });
  QStringList files;
  const QString tree = work.filePath("tree");
  for (int i = 0; i < count; ++i) {
    const QString folder = tree + QString("/day%1").arg(i / 100, 3, 10, QChar('0'));
    QDir().mkpath(folder);
    const QString file = folder + QString("/photo%1.jpg").arg(i, 5, 10, QChar('0'));
    if (::link(QFile::encodeName(sources[i % distinct]).constData(),
               QFile::encodeName(file).constData()) != 0) {
      QFile::copy(sources[i % distinct], file);
    }
    files << file;
  }
  qint64 sourceBytes = 0;
  for (const QString& source : sources) sourceBytes += QFile(source).size();
  std::printf("  %d files, %.1f MiB of distinct pictures\n", count, sourceBytes / 1048576.0);

  // The library as the app builds it, with the host's real channels on one registry.
  engine::ChannelRegistry registry;
  host::BookmarksChannel hostBookmarks;
  host::MediaChannel hostMedia;
  registry.setHandler(FolderBookmarks::kChannel,
                      [&](const engine::MethodCall& call, engine::MethodResult result) {
                        hostBookmarks.handle(call, result);
                      });
  registry.setHandler(MediaBridge::kChannel,
                      [&](const engine::MethodCall& call, engine::MethodResult result) {
                        hostMedia.handle(call, result);
                      });
  core::RealClock& clock = core::RealClock::instance();
  shell::PreferenceStore preferences(
      std::make_shared<shell::PreferencesFile>(work.filePath("preferences.json")));
  database::LibraryIndexDatabase db;
  FolderBookmarks bookmarks(&registry);
  MediaBridge media(&registry);
  LibraryRootStore roots(db, preferences, bookmarks, clock);
  LibraryLocator locator(roots, db);
  const AddRootResult added = await(roots.addRoot(tree));
  if (added.kind != AddRootResult::Kind::added) {
    std::fprintf(stderr, "the tree could not be added as a root\n");
    return 1;
  }
  LibraryScanner scanner(db, fixedProbe, clock);
  const ScanResult scanned = await(scanner.scan(
      added.root->id, added.root->path, std::nullopt, false, [] {}, [](int) {}));
  (void)scanned;

  const QList<qint64> sizes{fitThumbnailSize(512, 4000, 3000), fitThumbnailSize(256, 4000, 3000)};
  // Warms the page cache and the decoders' libraries.
  vellora::bench::runHostThumbnails(sources, sizes);

  // Host and queue take turns, best of `runs` each, so that a busy moment of the machine
  // does not fall on one side only. Between passes the queue clears every thumbnail.
  ThumbnailDiskCache cache(clock);
  ThumbnailQueue queue(cache, db, media, locator);
  double host = 1e30;
  double ours = 1e30;
  const QStringList warmUp = sources.mid(0, host::MediaChannel::kThumbnailGate * 2);
  for (int run = 0; run < runs; ++run) {
    // Each timed side runs right after a warm-up of its own.
    vellora::bench::runHostThumbnails(warmUp, sizes);
    host = std::min(host, vellora::bench::runHostThumbnails(files, sizes));
    if (run > 0) await(queue.reset());
    for (const QString& file : warmUp) (void)await(media.thumbnailsFor(file, sizes));
    QElapsedTimer timer;
    timer.start();
    await(queue.runBackground({added.root->id}));
    ours = std::min(ours, seconds(timer));
    const ThumbnailProgress progress = queue.progress().value();
    if (progress.done != count || progress.total != count) {
      std::fprintf(stderr, "queue: %d of %d items done\n", progress.done, progress.total);
    }
  }

  std::printf("%d items, sizes %lld+%lld, at most %d at once, best of %d runs\n", count,
              static_cast<long long>(sizes[0]), static_cast<long long>(sizes[1]),
              host::MediaChannel::kThumbnailGate, runs);
  std::printf("  host's own thumbnails      : %.3f s  %.1f items/s\n", host, count / host);
  std::printf("  background pass (queue)    : %.3f s  %.1f items/s\n", ours, count / ours);
  std::printf("  queue overhead over host   : %+.1f %% (target < 10 %%)\n",
              (ours / host - 1.0) * 100.0);
  return 0;
}
