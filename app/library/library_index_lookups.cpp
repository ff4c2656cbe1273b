#include "app/library/library_index_lookups.h"

#include <algorithm>
#include <bit>

namespace vellora::library {

namespace {

std::uint64_t tagOf(std::size_t hash) {
  return std::uint64_t(hash >> 32 | 1) << 32;  // never 0, so that a slot in use is never 0
}

}  // namespace

ItemKeyIndex::ItemKeyIndex(const IndexItemList& items, std::vector<std::size_t>* duplicates) {
  if (items.empty()) return;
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
  if (duplicates) std::sort(duplicates->begin(), duplicates->end());
}

std::optional<std::size_t> ItemKeyIndex::find(const ItemKey& key,
                                              const IndexItemList& items) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t tag = tagOf(key.hash);
  for (std::size_t at = key.hash & mask_;; at = (at + 1) & mask_) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) return std::nullopt;
    if ((slot & ~0xFFFFFFFFull) != tag) continue;
    const std::size_t position = std::size_t(slot & 0xFFFFFFFFull) - 1;
    if (items[position].hasKey(key)) return position;
  }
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
