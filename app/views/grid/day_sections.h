#pragma once

#include "app/library/index_item_list.h"
#include "app/views/data/section_items.h"
#include "app/views/grid/chunked_array.h"

#include <cstdint>
#include <memory>

namespace vellora::views {

// One run of adjacent items of the same local day.
struct DaySection {
  std::int32_t start = 0;  // index of its first item
  std::int32_t count = 0;
  std::int32_t day = 0;  // library::MediaEntry::dayNumber(), or kNoDay
};

// The day sections of an item list, found once per list from the day numbers the items carry
// and shared by every layout of that list (a width or column change reuses them). Items of
// the same day that are not adjacent form separate sections. Immutable; any thread may read.
class DaySections {
 public:
  // The section of items without a taken time.
  static constexpr std::int32_t kNoDay = INT32_MIN;

  // Over the items in the order they are read (a list read from its end is not copied).
  static std::shared_ptr<const DaySections> of(const SectionItems& items);
  static std::shared_ptr<const DaySections> of(const library::IndexItemList& items);
  // The whole list as one section, the day of its first item (grouping off).
  static std::shared_ptr<const DaySections> whole(const SectionItems& items);
  static std::shared_ptr<const DaySections> whole(const library::IndexItemList& items);
  // The sections of `longer`, a list that begins with the items these sections were found
  // over: only the added items are read.
  std::shared_ptr<const DaySections> extended(const SectionItems& longer) const;
  std::shared_ptr<const DaySections> extended(const library::IndexItemList& longer) const;

  std::size_t size() const { return sections_.size(); }
  DaySection operator[](std::size_t i) const { return sections_[i]; }
  std::size_t itemCount() const { return itemCount_; }
  bool isWhole() const { return whole_; }
  std::size_t byteSize() const { return sections_.byteSize(); }

 private:
  ChunkedArray<DaySection> sections_;
  std::size_t itemCount_ = 0;
  bool whole_ = false;
};

std::int32_t dayOfItem(const library::MediaEntry& item);

}  // namespace vellora::views
