/*
 * Finds the position of an item by its key, through a full hash table over one list and, after
 * small changes, through that same table corrected by a delta. A lookup in a followed table tries
 * the delta's small table of touched items first, then the base table, whose answer is shifted by
 * the touched items taken out and put in above it. The tables hold only hash tags and positions,
 * so each lookup must be given the list that the table serves, as the keys are compared there.
 */
#include "app/library/library_index_lookups.h"

#include <algorithm>
#include <bit>

namespace vellora::library {

namespace {

// Takes the upper 32 bits of the hash, sets their lowest bit and leaves the low half free for a
// position: 0xAB00000612345678 becomes 0xAB00000700000000. Different hashes can share a tag, so a
// match has to be confirmed against the key itself.
std::uint64_t tagOf(std::size_t hash) {
  return std::uint64_t(hash >> 32 | 1) << 32;  // never 0, so that a slot in use is never 0
}

bool sameKey(const ItemKey& a, const ItemKey& b) {
  return a.hash == b.hash && a.packed == b.packed && (a.packed ? a.id == b.id : a.text == b.text);
}

}  // namespace

ItemKeyIndex::ItemKeyIndex(const IndexItemList& items, std::vector<std::size_t>* duplicates) {
  if (items.empty()) return;
  // Twice the items, rounded up to a power of two, lets the mask replace a modulo and leaves empty
  // slots for a probe to end at: 5 items give 16 slots and mask 15.
  const std::size_t capacity = std::bit_ceil(items.size() * 2);
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  std::size_t position = 0;
  for (const MediaEntry& item : items) {
    const std::size_t hash = item.keyHash();
    const std::uint64_t tag = tagOf(hash);
    std::size_t at = hash & mask_;
    while (true) {
      std::uint64_t& slot = slots_[at];
      if (slot == 0) {
        // Stored plus one in the low 32 bits, so the position has to fit there.
        slot = tag | (position + 1);
        ++count_;
        break;
      }
      if ((slot & ~0xFFFFFFFFull) == tag) {
        const std::size_t other = std::size_t(slot & 0xFFFFFFFFull) - 1;
        const MediaEntry& there = items[other];
        if (there.sameKey(item)) {
          slot = tag | (position + 1);  // the later position wins
          if (duplicates) duplicates->push_back(other);
          break;
        }
      }
      at = (at + 1) & mask_;
    }
    ++position;
  }
  // Repeats are met in the order of their later copies: for the keys A B B A, position 1 is added
  // before position 0.
  if (duplicates) std::sort(duplicates->begin(), duplicates->end());
}

std::optional<std::size_t> ItemKeyIndex::find(const ItemKey& key,
                                              const IndexItemList& items) const {
  // A table without slots has no slot 0 to read, so the probe must not start.
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t tag = tagOf(key.hash);
  for (std::size_t at = key.hash & mask_;; at = (at + 1) & mask_) {
    const std::uint64_t slot = slots_[at];
    // Entries are never taken out of the table, so an empty slot proves that the key is absent.
    if (slot == 0) return std::nullopt;
    if ((slot & ~0xFFFFFFFFull) != tag) continue;
    const std::size_t position = std::size_t(slot & 0xFFFFFFFFull) - 1;
    if (items[position].hasKey(key)) return position;
  }
}

struct KeyPositions::Delta {
  std::vector<ItemKey> touched;      // distinct
  std::vector<std::size_t> removed;  // base positions of the touched keys, ascending
  std::vector<std::size_t> points;   // per touched item listed, in list order: base items above it
  std::vector<std::size_t> positions;  // and its position in the list
  std::vector<std::uint64_t> byKey;    // those items by key: hash tag << 32 | (index + 1)
  std::size_t mask = 0;
};

KeyPositions KeyPositions::of(const IndexItemList& items) {
  KeyPositions out;
  out.base_ = std::make_shared<const Base>(Base{items, ItemKeyIndex(items)});
  return out;
}

// Collects the distinct keys changed since the base, notes which base items they displace, and
// works out where their current items stand in the new list. The base table itself is shared and
// stays as it is.
KeyPositions KeyPositions::followed(const IndexItemList& before,
                                    const std::vector<ItemKey>& touched,
                                    const std::vector<MediaEntry>& rows,
                                    const Rebase* rebase) const {
  KeyPositions out;
  out.base_ = rebase ? rebase->table.base_ : base_;
  if (!out.base_) return {};  // nothing to follow from: the caller builds a table
  const Base& base = *out.base_;
  auto delta = std::make_shared<Delta>();

  // The keys changed since the base: before this change, then by it (each once).
  const std::vector<ItemKey>& earlier =
      rebase ? rebase->changedSince : (delta_ ? delta_->touched : std::vector<ItemKey>());
  std::vector<const ItemKey*> keys;
  keys.reserve(earlier.size() + touched.size());
  for (const ItemKey& key : touched) keys.push_back(&key);
  // Indexes below `now` belong to this change, the rest to earlier ones.
  const std::size_t now = keys.size();
  for (const ItemKey& key : earlier) keys.push_back(&key);
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Ties go by index, which puts this change's copy of a key ahead of an earlier one.
  const auto byHash = [&](std::size_t a, std::size_t b) {
    return keys[a]->hash != keys[b]->hash ? keys[a]->hash < keys[b]->hash : a < b;
  };
  std::sort(order.begin(), order.end(), byHash);
  std::vector<bool> repeated(keys.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Different keys can share a hash, so the whole run of equal hashes is compared, not just
    // neighbours.
    for (std::size_t j = i + 1; j < order.size() && keys[order[j]]->hash == keys[order[i]]->hash;
         ++j) {
      if (!repeated[order[j]] && sameKey(*keys[order[i]], *keys[order[j]])) {
        repeated[order[j]] = true;  // the first of equal keys stays: this change's, if any
      }
    }
  }

  // Each key's base item is set aside; its item in `after`, if any, is listed anew: the
  // rows of this change, and for a key changed earlier, its item in `before`.
  std::vector<MediaEntry> listed = rows;
  delta->touched.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (repeated[i]) continue;
    const ItemKey& key = *keys[i];
    delta->touched.push_back(key);
    if (const std::optional<std::size_t> at = base.table.find(key, base.items)) {
      delta->removed.push_back(*at);
    }
    // A key of this change is listed only through `rows`; taking it from `before` would bring back
    // an item that was removed or list its old version.
    if (i >= now) {
      if (const std::optional<std::size_t> at = find(key, before)) listed.push_back(before[*at]);
    }
  }
  // Filled in key order, but the binary searches here and in `find` need it ascending.
  std::sort(delta->removed.begin(), delta->removed.end());

  struct Placed {
    std::size_t point;
    const MediaEntry* item;
  };
  std::vector<Placed> placed;
  placed.reserve(listed.size());
  for (const MediaEntry& item : listed) placed.push_back({base.items.insertionPoint(item), &item});
  // Items that fall between the same two base items are ordered among themselves as the list
  // orders them.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.point != b.point) return a.point < b.point;
    return MediaEntry::compareNewestFirst(*a.item, *b.item) < 0;
  });
  delta->points.reserve(placed.size());
  delta->positions.reserve(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::size_t point = placed[i].point;
    const std::size_t above =
        std::size_t(std::lower_bound(delta->removed.begin(), delta->removed.end(), point) -
                    delta->removed.begin());
    delta->points.push_back(point);
    // Base items above, less those set aside, plus the touched items before this one. With base
    // positions 2 and 5 removed and points 0 and 6, the positions are 0 - 0 + 0 = 0 and 6 - 2 + 1
    // = 5.
    delta->positions.push_back(point - above + i);
  }
  if (!placed.empty()) {
    const std::size_t capacity = std::bit_ceil(placed.size() * 2);
    delta->byKey.assign(capacity, 0);
    delta->mask = capacity - 1;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const std::size_t hash = placed[i].item->keyHash();
      std::size_t at = hash & delta->mask;
      while (delta->byKey[at] != 0) at = (at + 1) & delta->mask;
      delta->byKey[at] = tagOf(hash) | (i + 1);
    }
  }
  out.delta_ = std::move(delta);
  return out;
}

std::optional<std::size_t> KeyPositions::find(const ItemKey& key,
                                              const IndexItemList& items) const {
  if (!base_) return std::nullopt;
  if (delta_ && !delta_->byKey.empty()) {
    const Delta& d = *delta_;
    const std::uint64_t tag = tagOf(key.hash);
    for (std::size_t at = key.hash & d.mask;; at = (at + 1) & d.mask) {
      const std::uint64_t slot = d.byKey[at];
      // Not a touched key that is listed now; the base table decides.
      if (slot == 0) break;
      if ((slot & ~0xFFFFFFFFull) != tag) continue;
      const std::size_t position = d.positions[std::size_t(slot & 0xFFFFFFFFull) - 1];
      if (items[position].hasKey(key)) return position;
    }
  }
  const std::optional<std::size_t> at = base_->table.find(key, base_->items);
  if (!at || !delta_) return at;
  const Delta& d = *delta_;
  const auto removed = std::lower_bound(d.removed.begin(), d.removed.end(), *at);
  // The base still knows the key, but it was touched and is no longer listed.
  if (removed != d.removed.end() && *removed == *at) return std::nullopt;
  const std::size_t above = std::size_t(removed - d.removed.begin());
  // A point equal to the base position counts too, as that item sorts above the base item. With
  // removed 2 and 5 and points 0 and 6, base item 7 is found at 7 - 2 + 2 = 7.
  const std::size_t added =
      std::size_t(std::upper_bound(d.points.begin(), d.points.end(), *at) - d.points.begin());
  return *at - above + added;
}

std::size_t KeyPositions::size() const {
  if (!base_) return 0;
  if (!delta_) return base_->table.size();
  return base_->table.size() - delta_->removed.size() + delta_->positions.size();
}

// A key touched by several changes counts once, even if it is in neither list any more.
std::size_t KeyPositions::changes() const {
  return delta_ ? delta_->touched.size() : 0;
}

const MediaEntry* ItemsByKey::value(const QString& key) const {
  const std::optional<std::size_t> at = index_->find(ItemKey::of(key), *items_);
  return at ? &(*items_)[*at] : nullptr;
}

qsizetype PositionsByKey::value(const QString& key, qsizetype absent) const {
  const std::optional<std::size_t> at = index_->find(ItemKey::of(key), *items_);
  return at ? qsizetype(*at) : absent;
}

}  // namespace vellora::library
