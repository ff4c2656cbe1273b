// The unified timeline and the section passes over 1,000,000 library items and 20,000 cloud
// records, with a stand-in merge (the local list with one cloud-only item per record):
// - the longest stretch of work on the UI thread while the timeline rebuilds in the
//   background, next to the same merge run inline (target: under 2 ms);
// - the sidebar counts and the album rows of a new million-item value, worked out on a pool
//   thread, next to a plain loop over a vector doing the same lookups (target: within 2 x),
//   and the longest UI-thread stretch while the sources hand them on.
//
// Usage: views_timeline_bench [items]

#include "app/kit/base/timer_scheduler.h"
#include "app/views/data/album_list.h"
#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/section_counts.h"
#include "app/views/data/unified_timeline.h"
#include "bench/support/bench_support.h"
#include "tests/app/views/data/fake_cloud_catalog.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/ui_stall_probe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

using namespace vellora;
using namespace vellora::testing;
using vellora::bench::msOf;
using vellora::bench::spinUntilDone;

namespace {

// The stand-in merge: the local items and one cloud-only item per record, merged newest
// first in one linear pass.
library::LibraryIndexState linearMerge(bool catalogLoaded, const views::PresentMedia& records,
                                       const views::ContentIdByKey& ids,
                                       const library::LibraryIndexState& local) {
  const library::LibraryIndexState cloudOnly =
      appendCloudItems(catalogLoaded, records, ids, library::LibraryIndexState());
  std::vector<library::MediaEntry> merged;
  merged.reserve(local.items().size() + cloudOnly.items().size());
  auto a = local.items().begin();
  auto b = cloudOnly.items().begin();
  while (a != local.items().end() || b != cloudOnly.items().end()) {
    if (b == cloudOnly.items().end() ||
        (a != local.items().end() && library::MediaEntry::compareNewestFirst(*a, *b) <= 0)) {
      merged.push_back(*a++);
    } else {
      merged.push_back(*b++);
    }
  }
  return library::LibraryIndexState(library::IndexItemList(std::move(merged)), local.access(),
                                    local.loaded() && catalogLoaded, true);
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  const qint64 count = argc > 1 ? QString::fromUtf8(argv[1]).toLongLong() : 1'000'000;
  constexpr int kRecords = 20'000;

  std::printf("views_timeline_bench: %lld library items, %d cloud records, %d pool threads\n",
              count, kRecords, QThreadPool::globalInstance()->maxThreadCount());
  std::vector<library::MediaEntry> vector = mixedLocalItems(count);
  ManualListing local;
  local.value = listing(vector);
  auto snapshot = std::make_shared<FakeSnapshot>();
  for (int i = 0; i < kRecords; ++i) {
    snapshot->present.push_back(cloudRecord(contentIdOf(i), kBaseMs - qint64(i) * 3000));
  }
  FakeCloudCatalog cloud;
  cloud.current = snapshot;
  cloud.bound = true;
  cloud.loaded = true;
  const auto records = snapshot->presentMedia();
  const auto ids = std::make_shared<const views::ContentIdIndex>();

  // The merge inline: what the UI thread would stall for.
  double inlineMs = 0;
  for (int run = 0; run < 3; ++run) {
    inlineMs = std::max(inlineMs, msOf([&] {
                          auto merged = linearMerge(true, records, ids, local.value);
                          merged.prepareLookups();
                        }));
  }

  // The same merge in the timeline's background rebuilds, three of them.
  kit::QtTimerScheduler timers;
  core::Publisher<views::ContentIdByKey> fingerprints;
  views::UnifiedTimeline timeline(
      local, cloud, views::Feed<views::ContentIdByKey>::fromStream(fingerprints.stream()), timers,
      linearMerge);
  // The new values are made before the watch: making them is the bench's work, not the app's.
  std::vector<library::LibraryIndexState> next = {listing(mixedLocalItems(count + 1)),
                                                  listing(mixedLocalItems(count + 2))};
  std::vector<library::LibraryIndexState> kept;
  UiStallProbe probe;
  QElapsedTimer rebuildClock;
  rebuildClock.start();
  timeline.current();
  spinUntilDone([&] { return timeline.rebuildCount() >= 1 && !timeline.rebuilding(); });
  const double firstRebuildMs = double(rebuildClock.nsecsElapsed()) / 1e6;
  for (int run = 0; run < 2; ++run) {
    const int before = timeline.rebuildCount();
    kept.push_back(local.value);  // the index lets old values go on a pool thread
    local.publish(std::exchange(next[std::size_t(run)], {}));
    spinUntilDone([&] { return timeline.rebuildCount() > before && !timeline.rebuilding(); });
  }
  probe.stop();
  std::printf("merge inline (longest of 3):        %8.1f ms on the UI thread\n", inlineMs);
  std::printf("background rebuild (first):          %8.1f ms until published\n", firstRebuildMs);
  std::printf(
      "longest UI-thread stretch, 3 rebuilds: %6.2f ms own work (%.2f ms wall)  target < 2 ms\n",
      probe.longestStallMs(), probe.longestWallStallMs());

  // Passes over a new million-item value, against a plain loop over the vector.
  QSet<QString> hidden, favorites;
  for (qint64 n = 0; n < count; n += 997) hidden.insert(localKey(n));
  for (qint64 n = 0; n < count; n += 101) favorites.insert(localKey(n));
  const library::LibraryIndexState fresh = listing(vector);
  double countsMs = 0, plainMs = 0;
  for (int run = 0; run < 3; ++run) {
    const library::LibraryIndexState value = listing(vector);
    countsMs =
        std::max(countsMs, msOf([&] { (void)views::countSections(value, hidden, favorites); }));
    plainMs = std::max(plainMs, msOf([&] {
                         const views::ItemKeySet h(hidden), f(favorites);
                         qint64 fav = 0, vid = 0;
                         for (const library::MediaEntry& item : vector) {
                           if (h.contains(item)) continue;
                           if (f.contains(item)) ++fav;
                           if (item.kind() == library::MediaKind::video) ++vid;
                         }
                         if (fav + vid < 0) std::puts("");
                       }));
  }
  std::printf("counts pass:   %8.1f ms   plain vector loop: %8.1f ms   ratio %.2f  target <= 2\n",
              countsMs, plainMs, countsMs / plainMs);

  // 200 albums of 500 keys each, on a value whose lookups are not built yet.
  std::vector<views::AlbumListEntry> entries;
  views::AlbumMembership membership;
  for (int a = 0; a < 200; ++a) {
    entries.push_back({a, QStringLiteral("Album %1").arg(a), {}, a, std::nullopt});
    for (int k = 0; k < 500; ++k)
      membership[a].insert(localKey((qint64(a) * 4999 + k * 13) % count));
  }
  double albumsMs = 0, plainKeysMs = 0;
  for (int run = 0; run < 3; ++run) {
    const library::LibraryIndexState value = listing(vector);
    albumsMs = std::max(
        albumsMs, msOf([&] { (void)views::albumSummaries(entries, membership, value, hidden); }));
    plainKeysMs = std::max(plainKeysMs, msOf([&] {
                             std::unordered_set<std::size_t> keys;
                             keys.reserve(vector.size());
                             for (const library::MediaEntry& item : vector)
                               keys.insert(item.keyHash());
                             if (keys.empty()) std::puts("");
                           }));
  }
  std::printf(
      "album rows:    %8.1f ms   plain vector key table: %8.1f ms   ratio %.2f  target <= 2\n",
      albumsMs, plainKeysMs, albumsMs / plainKeysMs);

  // Through the sources: a new value published; the UI thread's longest stretch meanwhile.
  {
    views::UnboundCloudCatalog none;
    ManualListing source;
    source.value = listing(vector);
    views::UnifiedTimeline plain(
        source, none, views::Feed<views::ContentIdByKey>::fromStream(fingerprints.stream()), timers,
        views::localItemsOnlyMerge);
    core::Publisher<QSet<QString>> hiddenKeys, favoriteKeys;
    auto inputs = views::combineLatest(
        [](const library::LibraryIndexState& t, const QSet<QString>& h, const QSet<QString>& f) {
          return std::tuple(t, h, f);
        },
        plain.watch(),
        views::Feed<QSet<QString>>::startingWith([&] { return hidden; }, hiddenKeys.stream()),
        views::Feed<QSet<QString>>::startingWith([&] { return favorites; }, favoriteKeys.stream()));
    using In = std::tuple<library::LibraryIndexState, QSet<QString>, QSet<QString>>;
    int results = 0;
    auto counts = views::passOnWorker<In, views::SectionCounts>(
        std::move(inputs), QThreadPool::globalInstance(), [](const In& in) {
          return views::countSections(std::get<0>(in), std::get<1>(in), std::get<2>(in));
        });
    auto sub = counts.listen([&](const views::SectionCounts&) { ++results; });
    spinUntilDone([&] { return results >= 1; });
    std::vector<library::LibraryIndexState> values;
    for (int run = 0; run < 3; ++run) values.push_back(listing(mixedLocalItems(count - run - 1)));
    UiStallProbe sourceProbe;
    for (int run = 0; run < 3; ++run) {
      const int before = results;
      kept.push_back(source.value);
      source.publish(std::exchange(values[std::size_t(run)], {}));
      spinUntilDone([&] { return results > before; });
    }
    sourceProbe.stop();
    std::printf(
        "counts through the feeds, 3 new values: longest UI-thread stretch %.2f ms own work\n",
        sourceProbe.longestStallMs());
  }
  return 0;
}
