/*
 * Combines the timeline with both key sets into one tuple and counts over it in a pool pass. The
 * counting itself is a plain function of its inputs and keeps no state between passes.
 */
#include "app/views/data/section_counts.h"

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/unified_timeline.h"

#include <tuple>

namespace vellora::views {
namespace {

using CountInputs = std::tuple<library::LibraryIndexState, QSet<QString>, QSet<QString>>;

}  // namespace

SectionCounts countSections(const library::LibraryIndexState& timeline, const QSet<QString>& hidden,
                            const QSet<QString>& favorites) {
  const ItemKeySet hiddenKeys(hidden);
  const ItemKeySet favoriteKeys(favorites);
  SectionCounts counts;
  counts.loaded = timeline.loaded();
  const library::IndexItemList& items = timeline.items();
  for (auto it = items.begin(); it != items.end(); ++it) {
    const library::MediaEntry& item = *it;
    // Comes first, so a hidden item reaches neither count. A hidden favourite video, a favourite
    // video and a plain video give one favourite and two videos, the second item being the first
    // of both.
    if (hiddenKeys.contains(item)) continue;
    if (favoriteKeys.contains(item)) {
      // The old count is compared, so only the first match is copied.
      if (counts.favorites.count++ == 0) counts.favorites.first = item;
    }
    if (item.kind() == library::MediaKind::video) {
      if (counts.videos.count++ == 0) counts.videos.first = item;
    }
  }
  return counts;
}

Feed<SectionCounts> SectionCountsSource::watch() const {
  auto inputs = combineLatest(
      [](const library::LibraryIndexState& timeline, const QSet<QString>& hidden,
         const QSet<QString>& favorites) { return CountInputs(timeline, hidden, favorites); },
      timeline_.watch(), hidden_.watchHiddenKeys(), favorites_.watchFavoriteKeys());
  return passOnWorker<CountInputs, SectionCounts>(
      std::move(inputs), pool_, [](const CountInputs& in) {
        return countSections(std::get<0>(in), std::get<1>(in), std::get<2>(in));
      });
}

}  // namespace vellora::views
