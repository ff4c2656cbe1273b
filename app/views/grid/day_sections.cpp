/*
 * Groups neighbouring items of the same day into sections of start index, count and day. One pass
 * keeps a section open while the day repeats and pushes it when the day changes or the items end.
 * Nothing is sorted, so a day that comes back after another one gets a second section. A longer
 * list can go on from an existing result without reading the earlier items again.
 */
#include "app/views/grid/day_sections.h"

namespace vellora::views {

std::int32_t dayOfItem(const library::MediaEntry& item) {
  const std::optional<qint64> day = item.dayNumber();
  // Items without a day share one value, so neighbours among them form a section too.
  return day ? std::int32_t(*day) : DaySections::kNoDay;
}

namespace {

// Appends the sections of items[from, end) to `out`, where `open` is the section still open
// before `from` (count 0: none).
void walk(const SectionItems& items, std::size_t from, DaySection open,
          ChunkedArray<DaySection>::Builder& out) {
  // Reached by position: only the added items are read, at a lookup among the runs each.
  for (std::size_t index = from; index < items.size(); ++index) {
    const std::int32_t day = dayOfItem(items[index]);
    if (open.count > 0 && open.day == day) {
      ++open.count;
    } else {
      if (open.count > 0) out.push(open);
      open = DaySection{std::int32_t(index), 1, day};
    }
  }
  // Also puts back the section passed in as open when no items were added.
  if (open.count > 0) out.push(open);
}

}  // namespace

std::shared_ptr<const DaySections> DaySections::of(const SectionItems& items) {
  auto out = std::make_shared<DaySections>();
  ChunkedArray<DaySection>::Builder builder;
  DaySection open;
  std::int32_t index = 0;
  items.forEach([&](const library::MediaEntry& item) {
    const std::int32_t day = dayOfItem(item);
    if (open.count > 0 && open.day == day) {
      ++open.count;
    } else {
      if (open.count > 0) builder.push(open);
      open = DaySection{index, 1, day};
    }
    ++index;
  });
  if (open.count > 0) builder.push(open);
  out->sections_ = builder.finish();
  out->itemCount_ = items.size();
  return out;
}

std::shared_ptr<const DaySections> DaySections::of(const library::IndexItemList& items) {
  return of(SectionItems(items));
}

std::shared_ptr<const DaySections> DaySections::whole(const SectionItems& items) {
  auto out = std::make_shared<DaySections>();
  out->whole_ = true;
  out->itemCount_ = items.size();
  // An empty list gets no section at all; otherwise the single section takes the day of the first
  // item.
  if (!items.empty()) {
    ChunkedArray<DaySection>::Builder builder;
    builder.push(DaySection{0, std::int32_t(items.size()), dayOfItem(items.front())});
    out->sections_ = builder.finish();
  }
  return out;
}

std::shared_ptr<const DaySections> DaySections::whole(const library::IndexItemList& items) {
  return whole(SectionItems(items));
}

std::shared_ptr<const DaySections> DaySections::extended(
    const library::IndexItemList& longer) const {
  return extended(SectionItems(longer));
}

// `longer` must begin with the very items this was built from, because only those from itemCount_
// on are read.
std::shared_ptr<const DaySections> DaySections::extended(const SectionItems& longer) const {
  if (whole_) return whole(longer);
  auto out = std::make_shared<DaySections>();
  // The last section is held back, as the added items may continue it. With sections of 3 and 2
  // items and two more items, the first on the second section's day and the next on a new day, one
  // section is kept, the open one grows to 3, and a section starting at 5 + 1 = 6 follows.
  const std::size_t kept = sections_.empty() ? 0 : sections_.size() - 1;
  ChunkedArray<DaySection>::Builder builder(sections_, kept);
  const DaySection open = sections_.empty() ? DaySection{} : sections_.back();
  walk(longer, itemCount_, open, builder);
  out->sections_ = builder.finish();
  out->itemCount_ = longer.size();
  return out;
}

}  // namespace vellora::views
