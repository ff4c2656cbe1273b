#include "app/views/data/item_keys.h"

namespace vellora::views {
namespace {

// The item hashes keep what varies of an id in their high bits; the slots take the low ones.
std::size_t spread(std::size_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

}  // namespace

ItemKeySet::ItemKeySet(const QSet<QString>& keys) {
  if (keys.isEmpty()) return;
  std::size_t capacity = 4;
  while (capacity < std::size_t(keys.size()) * 2) capacity *= 2;
  keys_.resize(capacity);
  used_.assign(capacity, false);
  mask_ = capacity - 1;
  for (const QString& text : keys) {
    library::ItemKey key = library::ItemKey::of(text);
    std::size_t slot = spread(key.hash) & mask_;
    while (used_[slot]) slot = (slot + 1) & mask_;  // the set has no duplicates
    used_[slot] = true;
    keys_[slot] = std::move(key);
    ++count_;
  }
}

bool ItemKeySet::contains(const library::MediaEntry& item) const {
  if (count_ == 0) return false;
  const std::size_t hash = item.keyHash();
  for (std::size_t slot = spread(hash) & mask_; used_[slot]; slot = (slot + 1) & mask_) {
    if (keys_[slot].hash == hash && item.hasKey(keys_[slot])) return true;
  }
  return false;
}

}  // namespace vellora::views
