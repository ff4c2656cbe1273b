#pragma once

#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"

#include <cstddef>
#include <cstdint>

namespace vellora::views {

// The items a section draws: a shared immutable list (newest first, as the sources give it)
// read as it is or from its end, without a copy. Each list handed in gets an identity of its
// own that its copies keep, so that the grid can tell "the same list" by a number; reading
// the same list the other way gives the other identity of the pair. Equality is that
// identity: comparing two values never walks a million items. Any thread may read one.
class SectionItems {
 public:
  SectionItems() = default;
  explicit SectionItems(library::IndexItemList list);

  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const library::MediaEntry& operator[](std::size_t index) const {
    return reversed_ ? list_[list_.size() - 1 - index] : list_[index];
  }
  const library::MediaEntry& front() const { return (*this)[0]; }
  // Calls `visit` with each item in the order read, without a lookup per item.
  template <typename Visit>
  void forEach(const Visit& visit) const {
    if (reversed_) {
      list_.forEachReversed(visit);
    } else {
      for (const library::MediaEntry& item : list_) visit(item);
    }
  }
  // The list as it was handed in (newest first), and whether it is read from its end.
  const library::IndexItemList& list() const { return list_; }
  bool reversed() const { return reversed_; }

  // The same list read the other way.
  SectionItems reversedView() const {
    SectionItems view = *this;
    view.reversed_ = !reversed_;
    return view;
  }

  // 0 for the empty value; otherwise unique to the list and the direction.
  std::uint64_t identity() const { return listId_ == 0 ? 0 : listId_ * 2 + (reversed_ ? 1 : 0); }

  bool operator==(const SectionItems& other) const { return identity() == other.identity(); }

 private:
  library::IndexItemList list_;
  std::uint64_t listId_ = 0;
  bool reversed_ = false;
};

}  // namespace vellora::views
