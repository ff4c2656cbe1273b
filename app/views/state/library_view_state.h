#pragma once

#include "app/shell/library_section.h"
#include "app/views/data/album_list.h"
#include "app/views/data/section_items.h"
#include "app/views/data/section_sources.h"
#include "app/views/data/timeline_filter.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace vellora::views {

using shell::LibrarySection;
using shell::SectionKind;

// What a section draws: its items filtered and sorted, the favourite keys for the badge, how
// far loading got, the filter and order in force, the calendar's days and counts, the album
// and the Hidden lock. Immutable; equal when every field is (the items by list identity).
struct LibraryViewState {
  LibrarySection section;
  SectionItems items;
  QSet<QString> favoriteKeys;
  bool loaded = false;    // items (or the lock) arrived since the last reset
  bool complete = false;  // the listing behind the items has fully loaded
  bool failed = false;
  TimelineFilter filter;
  TimelineOrder order = TimelineOrder::newestFirst;
  QDate selectedDay;   // calendar: the day whose items are listed
  QDate visibleMonth;  // calendar: any day of the month on screen
  QDate openedOn;
  DayCounts dayCounts;
  std::optional<AlbumSummary> album;
  bool albumMissing = false;
  bool locked = false;  // Hidden: the section is locked

  bool operator==(const LibraryViewState&) const = default;
};

// The items in the order to show: the list itself newest first, and in the cloud trash
// always; otherwise read from its end, without a copy.
inline SectionItems orderItems(const SectionItems& items, TimelineOrder order,
                               const LibrarySection& section) {
  if (order == TimelineOrder::newestFirst || section.kind() == SectionKind::cloudTrash) {
    return items;
  }
  return items.reversedView();
}

// The events of a section's state holder.
struct SectionOpened {
  LibrarySection section;
  TimelineOrder order = TimelineOrder::newestFirst;  // the timeline_order setting
  bool locked = false;                               // Hidden while its lock is closed
  QDateTime now;                                     // local
};
struct SectionLockChanged {
  bool locked = false;
};
struct FilterChanged {
  TimelineFilter filter;
};
struct OrderChanged {
  TimelineOrder order = TimelineOrder::newestFirst;
};
struct DaySelected {
  QDateTime date;
};
struct MonthShown {
  QDateTime date;
};
struct RetryRequested {};
// Sent by the holder itself, from its subscriptions.
struct ItemsArrived {
  library::IndexItemList items;  // already through the section's filter
  QSet<QString> favoriteKeys;
  bool complete = false;
  std::optional<AlbumSummary> album;
  bool albumMissing = false;
  quint64 subscription = 0;  // the subscription that read them
};
struct DayCountsArrived {
  DayCounts dayCounts;
  quint64 subscription = 0;
};
struct LoadFailed {
  quint64 subscription = 0;
};

using LibraryViewEvent =
    std::variant<SectionOpened, SectionLockChanged, FilterChanged, OrderChanged, DaySelected,
                 MonthShown, RetryRequested, ItemsArrived, DayCountsArrived, LoadFailed>;

}  // namespace vellora::views
