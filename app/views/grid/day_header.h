#pragma once

#include "app/views/data/section_items.h"
#include "app/views/grid/grid_layout.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <tuple>

namespace vellora::kit {
class RelativeDateFormatter;
class SelectionModel;
}  // namespace vellora::kit

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// A section's own day titles (the trash adds when the day's items go): the day's date and the
// default title in, the title out, or none to keep the default.
using DayTitleFunction =
    std::function<std::optional<QString>(const QDateTime& date, const QString& defaultTitle)>;

// What one day header shows. A plain value, made for each header a frame paints.
struct DayHeaderView {
  QString dayKey;
  QString title;
  QString countText;
  QString actionText;  // "Deselect day" when the whole day is selected, else "Select day"
  bool allSelected = false;

  auto fields() const { return std::tie(dayKey, title, countText, actionText, allSelected); }
  bool operator==(const DayHeaderView& other) const { return fields() == other.fields(); }
};

// Where a header takes its words from; every part may be absent (English, no title).
struct DayHeaderTexts {
  const kit::RelativeDateFormatter* formatter = nullptr;
  const l10n::AppLocalizations* app = nullptr;
  DayTitleFunction title;
};

// The item keys of a header's day: `count` keys of the list from the header's first item.
QStringList dayKeys(const SectionItems& items, const GridEntry& header);

// Selects every item of the day when one of them is not selected, else deselects them all;
// the anchor and the focus stay. Items of other days keep their state.
void toggleDaySelection(kit::SelectionModel& selection, const SectionItems& items,
                        const GridEntry& header);

// The header of a day for the current selection.
DayHeaderView dayHeaderViewOf(const GridEntry& header, const SectionItems& items,
                              const kit::SelectionModel& selection, const DayHeaderTexts& texts);

}  // namespace vellora::views
