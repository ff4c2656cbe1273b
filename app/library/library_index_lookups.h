#pragma once

#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellora::library {

// Item key to position over one list, kept beside the list: open addressing over 8-byte
// slots (a part of the key's hash and the position), at most half full, the keys themselves
// read from the items. When a key occurs twice, the later position wins.
class ItemKeyIndex {
 public:
  ItemKeyIndex() = default;
  // With `duplicates`, the positions of the items whose key comes again later in the list
  // are added to it, ascending.
  explicit ItemKeyIndex(const IndexItemList& items, std::vector<std::size_t>* duplicates = nullptr);

  std::optional<std::size_t> find(const ItemKey& key, const IndexItemList& items) const;
  std::size_t size() const { return count_; }  // distinct keys

 private:
  std::vector<std::uint64_t> slots_;  // 0: empty; else hash tag << 32 | (position + 1)
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// The lookups of a published index as the views use them: by item key, to the item or to its
// position. Plain views over the state that made them; valid while it lives.
class ItemsByKey {
 public:
  ItemsByKey(const IndexItemList* items, const ItemKeyIndex* index)
      : items_(items), index_(index) {}
  bool contains(const QString& key) const { return value(key) != nullptr; }
  // The item with that key, or none (nullptr).
  const MediaEntry* value(const QString& key) const;
  qsizetype size() const { return qsizetype(index_->size()); }

 private:
  const IndexItemList* items_;
  const ItemKeyIndex* index_;
};

class PositionsByKey {
 public:
  PositionsByKey(const IndexItemList* items, const ItemKeyIndex* index)
      : items_(items), index_(index) {}
  bool contains(const QString& key) const { return value(key) >= 0; }
  // The position of the item with that key, or `absent`.
  qsizetype value(const QString& key, qsizetype absent = -1) const;
  qsizetype size() const { return qsizetype(index_->size()); }

 private:
  const IndexItemList* items_;
  const ItemKeyIndex* index_;
};

}  // namespace vellora::library
