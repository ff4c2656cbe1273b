/*
 * Works out what a day header shows and what its action does from the header's run of items and
 * the selection. The view and the toggle put the same question to the selection, whether it holds
 * all the day's keys, so they must go on using the same key list.
 */
#include "app/views/grid/day_header.h"

#include "app/kit/base/relative_date_formatter.h"
#include "app/kit/mg/selection_model.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/grid/count_message.h"

#include <algorithm>

namespace vellora::views {

QStringList dayKeys(const SectionItems& items, const GridEntry& header) {
  QStringList keys;
  const qsizetype first = std::max<qsizetype>(header.firstIndex, 0);
  // Cut to the list, in case the header counts more than it holds: first item 95 and count 10 in a
  // list of 100 give the five keys 95 to 99.
  const qsizetype end = std::min<qsizetype>(first + header.count, qsizetype(items.size()));
  keys.reserve(std::max<qsizetype>(end - first, 0));
  for (qsizetype i = first; i < end; ++i) keys.append(items[std::size_t(i)].key());
  return keys;
}

void toggleDaySelection(kit::SelectionModel& selection, const SectionItems& items,
                        const GridEntry& header) {
  const QStringList keys = dayKeys(items, header);
  selection.setSelected(keys, !selection.containsAll(keys));
}

DayHeaderView dayHeaderViewOf(const GridEntry& header, const SectionItems& items,
                              const kit::SelectionModel& selection, const DayHeaderTexts& texts) {
  DayHeaderView view;
  view.dayKey = header.dayKey();
  const QDateTime date = header.date();
  QString title;
  // The title stays empty without a formatter or a valid date; the section's own function is still
  // asked then, with that empty default.
  if (texts.formatter && date.isValid()) title = texts.formatter->dayLabel(date);
  if (texts.title) {
    if (std::optional<QString> own = texts.title(date, title)) title = std::move(*own);
  }
  view.title = std::move(title);
  view.countText = countMessage(header.count, texts.app);
  // Most frames have nothing selected: no keys to make then.
  view.allSelected =
      !selection.selected().isEmpty() && selection.containsAll(dayKeys(items, header));
  if (texts.app) {
    view.actionText = view.allSelected ? texts.app->deselectDay() : texts.app->selectDayLabel();
  } else {
    view.actionText =
        view.allSelected ? QStringLiteral("Deselect day") : QStringLiteral("Select day");
  }
  return view;
}

}  // namespace vellora::views
