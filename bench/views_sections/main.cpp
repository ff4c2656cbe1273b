// A section's state over a 1,000,000-item timeline with 1,000 hidden and 5,000 favourite keys:
// - the filtering pass (favourite videos, hidden items out) on its pool thread, next to a plain
//   loop over a vector doing the same lookups (target: within 2 x);
// - the longest stretch of UI-thread work per new timeline value while the holder follows it
//   through its sources, for the timeline with that filter and for the Videos section with a
//   favourites filter on top (target: under 2 ms);
// - an order switch: the event handled and the new state published (target: under 1 ms).
//
// Usage: views_sections_bench [items]

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/section_sources.h"
#include "app/views/data/timeline_filter.h"
#include "app/views/state/library_view_state_holder.h"
#include "app/views/state/section_sources_set.h"
#include "bench/support/bench_support.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/ui_stall_probe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace vellora;
using namespace vellora::testing;
using vellora::bench::msOf;
using vellora::bench::spinUntilDone;

namespace {

// The timeline and the mark keys a test publishes, through the real filtering passes.
struct Inputs {
  library::IndexItemList items;
  QSet<QString> hidden;
  QSet<QString> favorites;
};

class BenchSources final : public views::SectionSources {
 public:
  core::Publisher<Inputs> inputs;
  Inputs current;

  views::Feed<views::SectionContents> timeline(const views::TimelineFilter& f) const override {
    return pass(std::nullopt, f);
  }
  views::Feed<views::SectionContents> collection(views::GalleryCollection c) const override {
    return pass(c, {});
  }
  views::Feed<views::SectionContents> hidden() const override {
    return pass(views::GalleryCollection::hidden, {});
  }
  views::Feed<views::SectionContents> folder(const QString&) const override { return {}; }
  views::Feed<views::SectionContents> dayItems(const QString&) const override { return {}; }
  views::Feed<views::KeyedItemsView> dayCounts() const override { return {}; }
  views::Feed<views::AlbumContents> album(qint64) const override { return {}; }
  views::Feed<library::IndexItemList> cloudTrash() const override { return {}; }

 private:
  views::Feed<views::SectionContents> pass(std::optional<views::GalleryCollection> collection,
                                           views::TimelineFilter filter) const {
    const Inputs* now = &current;
    auto feed = views::Feed<Inputs>::startingWith([now] { return *now; }, inputs.stream());
    return views::passOnWorker<Inputs, views::SectionContents>(
        std::move(feed), QThreadPool::globalInstance(), [collection, filter](const Inputs& in) {
          return views::SectionContents{
              views::filterItems(in.items, collection, filter, views::ItemKeySet(in.hidden),
                                 views::ItemKeySet(in.favorites)),
              in.favorites, true};
        });
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  const qint64 count = argc > 1 ? QString::fromUtf8(argv[1]).toLongLong() : 1'000'000;
  std::printf("views_sections_bench: %lld items, 1,000 hidden, 5,000 favourites, %d pool threads\n",
              count, QThreadPool::globalInstance()->maxThreadCount());

  const std::vector<library::MediaEntry> vector = mixedLocalItems(count);
  QSet<QString> hidden, favorites;
  for (qint64 n = 0; n < 1000; ++n) hidden.insert(localKey(n * (count / 1000)));
  for (qint64 n = 0; n < 5000; ++n) favorites.insert(localKey(n * (count / 5000) + 3));
  const views::TimelineFilter favouriteVideos =
      views::TimelineFilter{}.copyWith(views::TimelineKind::videos, true);

  // The pass alone, against a plain loop over the vector with the same lookups.
  double passMs = 0, plainMs = 0, defaultMs = 0;
  for (int run = 0; run < 3; ++run) {
    const library::IndexItemList list(vector);
    passMs = std::max(passMs, msOf([&] {
                        (void)views::filterItems(list, std::nullopt, favouriteVideos,
                                                 views::ItemKeySet(hidden),
                                                 views::ItemKeySet(favorites));
                      }));
    defaultMs = std::max(defaultMs, msOf([&] {
                           (void)views::filterItems(list, std::nullopt, {},
                                                    views::ItemKeySet(hidden), views::ItemKeySet());
                         }));
    plainMs = std::max(plainMs, msOf([&] {
                         const views::ItemKeySet h(hidden), f(favorites);
                         std::vector<library::MediaEntry> kept;
                         for (const library::MediaEntry& item : vector) {
                           if (h.contains(item) || !f.contains(item)) continue;
                           if (item.kind() != library::MediaKind::video) continue;
                           kept.push_back(item);
                         }
                         if (kept.size() > vector.size()) std::puts("");
                       }));
  }
  std::printf(
      "filter pass (favourite videos): %8.1f ms   plain vector loop: %8.1f ms   ratio %.2f"
      "  target <= 2\n",
      passMs, plainMs, passMs / plainMs);
  std::printf("hidden items out (default filter): %6.1f ms, sharing the runs it keeps\n",
              defaultMs);

  // Through a holder: three new timeline values per section, the UI thread watched.
  const auto follow = [&](views::LibrarySection section, views::TimelineFilter filter) {
    BenchSources sources;
    sources.current = {library::IndexItemList(vector), hidden, favorites};
    views::LibraryViewStateHolder holder(sources);
    holder.add(views::SectionOpened{section, views::TimelineOrder::newestFirst, false,
                                    QDateTime::currentDateTime()});
    holder.add(views::FilterChanged{filter});
    std::vector<Inputs> next;
    for (int run = 0; run < 3; ++run) {
      next.push_back({library::IndexItemList(mixedLocalItems(count - run - 1)), hidden, favorites});
    }
    spinUntilDone([&] { return holder.state().loaded; });
    std::vector<Inputs> kept;
    UiStallProbe probe;
    for (int run = 0; run < 3; ++run) {
      const std::uint64_t before = holder.state().items.identity();
      // The timeline lets its old values go on a pool thread: the bench keeps them.
      if (sources.inputs.latest()) kept.push_back(*sources.inputs.latest());
      sources.inputs.publish(std::exchange(next[std::size_t(run)], {}));
      spinUntilDone([&] { return holder.state().items.identity() != before; });
    }
    probe.stop();
    const std::size_t shown = holder.state().items.size();

    // Order switches on what the holder holds now.
    double orderMs = 0;
    for (int run = 0; run < 6; ++run) {
      const auto order =
          run % 2 == 0 ? views::TimelineOrder::oldestFirst : views::TimelineOrder::newestFirst;
      orderMs = std::max(orderMs, msOf([&] { holder.add(views::OrderChanged{order}); }));
    }
    holder.close();
    return std::tuple(probe.longestStallMs(), probe.longestWallStallMs(), orderMs, shown);
  };
  {
    const auto [own, wall, orderMs, shown] = follow(views::LibrarySection(), favouriteVideos);
    std::printf(
        "timeline, favourite videos (%zu shown): longest UI-thread stretch per value %.2f ms"
        " own work (%.2f wall)  target < 2 ms\n",
        shown, own, wall);
    std::printf("  order switch (longest of 6): %.3f ms  target < 1 ms\n", orderMs);
  }
  {
    const auto [own, wall, orderMs, shown] =
        follow(views::LibrarySection::of(views::SectionKind::videos),
               views::TimelineFilter{}.copyWith({}, true));
    std::printf(
        "videos section + favourites (%zu shown): longest UI-thread stretch per value "
        "%.2f ms own work (%.2f wall)  target < 2 ms\n",
        shown, own, wall);
    std::printf("  order switch (longest of 6): %.3f ms  target < 1 ms\n", orderMs);
  }
  {
    const auto [own, wall, orderMs, shown] = follow(views::LibrarySection(), {});
    std::printf(
        "timeline, no filter (%zu shown): longest UI-thread stretch per value %.2f ms own"
        " work (%.2f wall)  target < 2 ms\n",
        shown, own, wall);
    std::printf("  order switch (longest of 6): %.3f ms  target < 1 ms\n", orderMs);
  }
  return 0;
}
