/*
 * Turns album membership into sidebar rows. For each album the member keys are resolved to
 * timeline positions, hidden items are dropped, and the remaining items give the row its count and
 * cover. AlbumListSource::watch combines the four inputs into one tuple and hands it to a worker
 * pass that computes all rows anew.
 */
#include "app/views/data/album_list.h"

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/unified_timeline.h"

#include <algorithm>
#include <tuple>

namespace vellora::views {
namespace {

using AlbumInputs = std::tuple<std::vector<AlbumListEntry>, AlbumMembership,
                               library::LibraryIndexState, QSet<QString>>;

}  // namespace

std::vector<library::MediaEntry> resolveAlbumItems(const QSet<QString>& keys,
                                                   const library::LibraryIndexState& timeline,
                                                   const ItemKeySet& hidden) {
  if (keys.isEmpty()) return {};
  const library::IndexItemList& items = timeline.items();
  const library::PositionsByKey byKey = indexByKey(timeline);
  const QHash<QString, qsizetype>& byContentId = indexByContentId(timeline);
  std::vector<qsizetype> positions;
  positions.reserve(std::size_t(keys.size()));
  // A QSet has no useful order, so the loop only collects positions; the sort below restores
  // timeline order.
  for (const QString& key : keys) {
    qsizetype at = byKey.value(key);
    if (at < 0) {
      // Reached when the key itself is not listed: a "c:" key can still match an item listed under
      // another key with the same content id.
      if (const auto contentId = cloudIdOfKey(key)) at = byContentId.value(*contentId, -1);
    }
    // The test is on the item found, not on the album's key, so an item reached by content id is
    // hidden or shown by its own key.
    if (at < 0 || hidden.contains(items[std::size_t(at)])) continue;
    positions.push_back(at);
  }
  // An item's own key and its "c:" key can lead to the same position. For example, 7, 2, 7 sorts
  // to 2, 7, 7 and unique leaves 2, 7, so the item counts once. unique drops only neighbours,
  // hence the sort first.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<library::MediaEntry> visible;
  visible.reserve(positions.size());
  for (qsizetype at : positions) visible.push_back(items[std::size_t(at)]);
  return visible;
}

std::vector<library::MediaEntry> resolveAlbumItems(const QSet<QString>& keys,
                                                   const library::LibraryIndexState& timeline,
                                                   const QSet<QString>& hidden) {
  return resolveAlbumItems(keys, timeline, ItemKeySet(hidden));
}

AlbumSummary summarizeAlbum(const AlbumListEntry& entry,
                            const std::vector<library::MediaEntry>& items) {
  AlbumSummary summary{entry.id,       entry.name,           entry.position,
                       entry.coverKey, qint64(items.size()), std::nullopt};
  if (entry.coverKey) {
    const library::ItemKey cover = library::ItemKey::of(*entry.coverKey);
    const std::optional<QString> coverContentId = cloudIdOfKey(*entry.coverKey);
    for (const library::MediaEntry& item : items) {
      if (item.hasKey(cover) || (coverContentId && item.contentId() == coverContentId)) {
        summary.coverItem = item;
        break;
      }
    }
  }
  // Also covers a chosen cover that is hidden or no longer in the album, since `items` holds
  // visible members only.
  if (!summary.coverItem && !items.empty()) summary.coverItem = items.front();
  return summary;
}

std::vector<AlbumSummary> albumSummaries(const std::vector<AlbumListEntry>& entries,
                                         const AlbumMembership& membership,
                                         const library::LibraryIndexState& timeline,
                                         const QSet<QString>& hidden) {
  // Built once here and shared by all albums, instead of once per album through the QSet overload.
  const ItemKeySet hiddenKeys(hidden);
  std::vector<AlbumSummary> rows;
  rows.reserve(entries.size());
  for (const AlbumListEntry& entry : entries) {
    // An album without a membership entry resolves an empty set and still gets a row, with count 0
    // and no cover.
    rows.push_back(
        summarizeAlbum(entry, resolveAlbumItems(membership.value(entry.id), timeline, hiddenKeys)));
  }
  return rows;
}

Feed<std::vector<AlbumSummary>> AlbumListSource::watch() const {
  auto inputs = combineLatest(
      [](const std::vector<AlbumListEntry>& entries, const AlbumMembership& membership,
         const library::LibraryIndexState& timeline, const QSet<QString>& hidden) {
        return AlbumInputs(entries, membership, timeline, hidden);
      },
      membership_.watchAlbumEntries(), membership_.watch(), timeline_.watch(),
      hidden_.watchHiddenKeys());
  // The worker function captures nothing and reads only the tuple, so it does not touch the
  // source's members from the pool thread.
  return passOnWorker<AlbumInputs, std::vector<AlbumSummary>>(
      std::move(inputs), pool_, [](const AlbumInputs& in) {
        return albumSummaries(std::get<0>(in), std::get<1>(in), std::get<2>(in), std::get<3>(in));
      });
}

}  // namespace vellora::views
