#pragma once

#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Item key to position over one list, without rebuilding a table of a million keys for
// each small change: the table of an earlier list of the same index (its base) and the keys
// touched since. A base key that was touched is not found through the table; the items of
// the list that carry a touched key are found through a small table of their own. A
// position through the base is the base position less the touched base items above it,
// plus the touched items of this list that sort above it. Immutable; copies share.
class KeyPositions {
 public:
  KeyPositions() = default;
  // A table of its own over `items` (every key, the later position winning).
  static KeyPositions of(const IndexItemList& items);

  // A table built meanwhile over an earlier list, and the keys changed since that list up
  // to the list this object serves.
  struct Rebase;

  // The positions over the list that is `before` (this object's list) without the items
  // whose key is in `touched`, and with `rows` (those of them listed again) merged in. Over
  // this object's base, or over `rebase` when given. O(keys changed since the base, times
  // log size).
  KeyPositions followed(const IndexItemList& before, const std::vector<ItemKey>& touched,
                        const std::vector<MediaEntry>& rows, const Rebase* rebase = nullptr) const;

  std::optional<std::size_t> find(const ItemKey& key, const IndexItemList& items) const;
  std::size_t size() const;  // distinct keys
  // Keys touched since the base (0 for a table of its own).
  std::size_t changes() const;
  bool empty() const { return base_ == nullptr; }

 private:
  struct Base {
    IndexItemList items;  // the list the table was built over
    ItemKeyIndex table;
  };
  struct Delta;
  std::shared_ptr<const Base> base_;
  std::shared_ptr<const Delta> delta_;  // none: the list is the base's
};

struct KeyPositions::Rebase {
  KeyPositions table;  // a table of its own
  std::vector<ItemKey> changedSince;
};

// The lookups of a published index as the views use them: by item key, to the item or to its
// position. Plain views over the state that made them; valid while it lives.
class ItemsByKey {
 public:
  ItemsByKey(const IndexItemList* items, const KeyPositions* index)
      : items_(items), index_(index) {}
  bool contains(const QString& key) const { return value(key) != nullptr; }
  // The item with that key, or none (nullptr).
  const MediaEntry* value(const QString& key) const;
  qsizetype size() const { return qsizetype(index_->size()); }

 private:
  const IndexItemList* items_;
  const KeyPositions* index_;
};

class PositionsByKey {
 public:
  PositionsByKey(const IndexItemList* items, const KeyPositions* index)
      : items_(items), index_(index) {}
  bool contains(const QString& key) const { return value(key) >= 0; }
  // The position of the item with that key, or `absent`.
  qsizetype value(const QString& key, qsizetype absent = -1) const;
  qsizetype size() const { return qsizetype(index_->size()); }

 private:
  const IndexItemList* items_;
  const KeyPositions* index_;
};

}  // namespace vellora::library
