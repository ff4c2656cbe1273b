// One timeline screen of thumbnails through the views' image providers: 60 stored thumbnails of
// 256 pixels read from the thumbnail disk cache through LibraryImageSource and decoded by the
// image cache's workers, cold (an empty image cache) and warm (all 60 kept), next to a plain
// QImageReader loop over the same 60 JPEG files on one thread. Targets: cold at most half the
// loop's time on 4 cores; warm, all 60 delivered in under 1 ms; no stretch of the UI thread's
// own work over 2 ms while the screen loads.
//
// Both sides read files the page cache already holds (the loop runs first and warms it); the
// cold side counts from the first request to the last picture delivered. Best of `--runs`
// for each side.
//
//   image_providers_bench [--runs N]

#include "app/core/clock.h"
#include "app/database/library_index_database.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/library_image_source.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/media_bridge.h"
#include "app/library/media_entry.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "bench/support/bench_support.h"
#include "bench/support/generated_photo.h"
#include "engine/method_channel.h"
#include "tests/support/ui_stall_probe.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <cstdio>
#include <vector>

using namespace vellora;
using namespace vellora::library;
using vellora::bench::await;

namespace {

constexpr int kScreen = 60;

// A stored thumbnail as the queue makes it: a photo scaled to 256 pixels high, quality 82.
QByteArray thumbnailJpeg(quint32 seed) {
  const QImage photo = QImage::fromData(vellora::bench::generatedPhoto(seed));
  const QImage small = photo.scaledToHeight(256, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "JPEG", 82);
  return out;
}

double ms(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::BenchApp app(argc, argv);
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
  }
  QTemporaryDir work;
  const QString thumbs = work.filePath("thumbs");
  const QString plain = work.filePath("plain");
  QDir().mkpath(plain);
  setThumbnailFolderHook([thumbs] { return thumbs; });

  core::RealClock& clock = core::RealClock::instance();
  engine::ChannelRegistry registry;  // every thumbnail is stored: the host is never asked
  shell::PreferenceStore preferences(
      std::make_shared<shell::PreferencesFile>(work.filePath("preferences.json")));
  database::LibraryIndexDatabase db;
  FolderBookmarks bookmarks(&registry);
  MediaBridge media(&registry);
  LibraryRootStore roots(db, preferences, bookmarks, clock);
  LibraryLocator locator(roots, db);
  ThumbnailDiskCache disk(clock);
  ThumbnailQueue queue(disk, db, media, locator);
  images::LibraryImageSource source(queue, locator, media);

  std::vector<MediaEntry> entries;
  QStringList files;
  // Ten distinct pictures, each stored under six items.
  std::vector<QByteArray> pictures;
  for (quint32 seed = 1; seed <= 10; ++seed) pictures.push_back(thumbnailJpeg(seed));
  for (int i = 0; i < kScreen; ++i) {
    const QByteArray& bytes = pictures[static_cast<size_t>(i) % pictures.size()];
    MediaEntry::Fields fields;
    fields.key = QStringLiteral("f:%1").arg(i, 32, 16, QChar('0'));
    fields.width = 4000;
    fields.height = 3000;
    entries.emplace_back(fields);
    await(disk.write(fields.key, 256, bytes));
    const QString file = plain + QStringLiteral("/%1.jpg").arg(i);
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    files << file;
  }

  // The plain loop: read and decode each file on this thread.
  double loop = 1e30;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
      QImageReader reader(file);
      if (reader.read().isNull()) std::fprintf(stderr, "unreadable %s\n", qPrintable(file));
    }
    loop = std::min(loop, ms(timer));
  }

  double cold = 1e30;
  double warm = 1e30;
  double longestStall = 0;
  for (int run = 0; run < runs; ++run) {
    images::ImageCache cache;
    std::vector<images::ImageSubscription> held;
    int delivered = 0;
    testing::UiStallProbe probe;
    QElapsedTimer timer;
    timer.start();
    for (const MediaEntry& entry : entries) {
      held.push_back(source.thumbnail(entry, 256)
                         .resolve(cache)
                         ->listen({[&](const images::DecodedImage&) { ++delivered; }, {}}));
    }
    while (delivered < kScreen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    cold = std::min(cold, ms(timer));
    probe.stop();
    longestStall = std::max(longestStall, probe.longestStallMs());

    // The same screen built again: every picture is kept and heard at once.
    std::vector<images::ImageSubscription> again;
    int heard = 0;
    timer.restart();
    for (const MediaEntry& entry : entries) {
      again.push_back(source.thumbnail(entry, 256)
                          .resolve(cache)
                          ->listen({[&](const images::DecodedImage&) { ++heard; }, {}}));
    }
    const double warmMs = ms(timer);
    if (heard != kScreen) std::fprintf(stderr, "warm run heard %d of %d\n", heard, kScreen);
    warm = std::min(warm, warmMs);
  }

  const int threads = std::min(QThread::idealThreadCount(), images::ImageCache::kMaxDecodeThreads);
  std::printf("image providers: one screen of %d thumbnails at 256 px, best of %d\n", kScreen,
              runs);
  std::printf("  plain QImageReader loop, one thread: %8.2f ms\n", loop);
  std::printf(
      "  cold, image cache on %d workers:      %8.2f ms  (%.2f of the loop; target <= 0.5)\n",
      threads, cold, cold / loop);
  std::printf("  warm, all kept:                      %8.3f ms  (target < 1 ms)\n", warm);
  std::printf("  longest UI-thread stretch (cold):    %8.2f ms  (target <= 2 ms)\n", longestStall);
  return 0;
}
