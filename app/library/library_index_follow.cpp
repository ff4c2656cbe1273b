/*
 * Derives the next published state from a read of changed rows, reusing the lookups of the base
 * state where it can. The rows are first stripped of hidden and repeated items and compared with
 * what the base lists, so a read that changes nothing ends early with `next` empty. Otherwise the
 * key table and the missing keys are carried over from the base, the list is merged, and the
 * results are planted in the new state before it is handed back.
 */
#include "app/library/library_index_follow.h"

#include <algorithm>
#include <utility>

namespace vellora::library {
namespace {

void addKeys(const QStringList& ids, std::vector<ItemKey>& keys) {
  keys.reserve(keys.size() + std::size_t(ids.size()));
  for (const QString& id : ids) keys.push_back(ItemKey::of(id));
}

}  // namespace

FollowedState LibraryIndexFollow::follow(const LibraryIndexState& base, QStringList ids,
                                         std::vector<MediaEntry> rows, const QSet<QString>& hidden,
                                         const PendingKeyTable* rebuilt) {
  FollowedState out;
  const PositionsByKey positions = base.indexByKey();
  std::erase_if(rows, [&](const MediaEntry& item) { return hidden.contains(item.key()); });
  // An id named twice is listed once.
  std::erase_if(rows, [seen = QSet<QString>()](const MediaEntry& item) mutable {
    const QString key = item.key();
    if (seen.contains(key)) return true;
    seen.insert(key);
    return false;
  });
  std::vector<std::size_t> gone;
  for (const QString& id : ids) {
    const qsizetype at = positions.value(id);
    if (at >= 0) gone.push_back(std::size_t(at));
  }
  std::sort(gone.begin(), gone.end());
  // An id named twice gives its position twice, and the count compared below needs each position
  // once.
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // Nothing to do when every row read reads as its listed item already.
  if (gone.size() == rows.size() &&
      std::all_of(rows.begin(), rows.end(), [&](const MediaEntry& item) {
        const qsizetype at = positions.value(item.key());
        return at >= 0 && base.items()[std::size_t(at)] == item;
      })) {
    out.ids = std::move(ids);
    return out;
  }

  // The key table: what changed since the base table, instead of every key again.
  std::vector<ItemKey> touched;
  addKeys(ids, touched);
  std::optional<KeyPositions::Rebase> rebase;
  if (rebuilt) {
    rebase.emplace(KeyPositions::Rebase{rebuilt->table, {}});
    for (const QStringList& earlier : rebuilt->changedSince) addKeys(earlier, rebase->changedSince);
  }
  // Has to run before `rows` is moved into the merged list below.
  KeyPositions keys =
      base.keyIndex().followed(base.items(), touched, rows, rebase ? &*rebase : nullptr);

  // The missing keys and the content ids, from those of the state before.
  QSet<QString> missing = base.missingKeys();
  // Clearing each id first keeps an item whose file was found again, or whose row is gone, from
  // staying in the set.
  for (const QString& id : ids) missing.remove(id);
  bool contentIds = !base.firstIndexByContentId().isEmpty();
  for (const MediaEntry& item : rows) {
    if (item.isMissing()) missing.insert(item.key());
    if (item.contentId()) contentIds = true;
  }

  LibraryIndexState next =
      base.copyWith(base.items().withoutPositions(gone).merged(std::move(rows)));
  LibraryIndexState::Lookups& lookups = *next.lookups_;
  // `followed` gives an empty table when it has no base to start from; the full one built here
  // counts 0 changes.
  if (keys.empty()) keys = KeyPositions::of(next.items());
  out.keyChanges = keys.changes();
  std::call_once(lookups.keysOnce, [&] { lookups.keys = std::move(keys); });
  std::call_once(lookups.missingOnce, [&] { lookups.missing = std::move(missing); });
  // With no content id in the base or the rows, the empty map is already right; using up the flag
  // means no later call_once on it builds anything.
  if (!contentIds) std::call_once(lookups.contentIdsOnce, [] {});
  next.prepareLookups();
  out.next = std::move(next);
  out.ids = std::move(ids);
  return out;
}

}  // namespace vellora::library
