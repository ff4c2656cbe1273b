#pragma once

#include "app/kit/qf/color.h"
#include "app/kit/theme/kit_enums.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vellora::kit {

// The start of the same calendar day in local time: midnight, or the first moment of the day
// when the clocks skip midnight (a daylight-saving change at 00:00), so the day never changes.
QDateTime dateOnly(const QDateTime& dateTime);
// The start (as dateOnly) of the first day of the same month.
QDateTime firstDayOfMonth(const QDateTime& dateTime);

// The dates of a month's grid, whole weeks from the week that holds the first of the month to
// the week that holds its last day, each week starting on `firstDay`: 4 to 6 rows of 7, every
// date at dateOnly. None for an invalid month.
QList<QDateTime> monthGridDays(const QDateTime& month, QfWeekFirstDay firstDay);

// The month's name and year in the locale's "yMMMM" form, its first letter upper-cased
// ("June 2026"). `localeName` empty: the default locale.
QString monthTitle(const QDateTime& month, const QString& localeName);

// What the calendar view gives the month calendar's parts.
struct QfMonthCalendarSettings {
  QfMonthCalendarView view = QfMonthCalendarView::month;
  QfWeekFirstDay weekFirstDay = QfWeekFirstDay::sunday;
  QDateTime displayedMonth;  // any date in it
  QDateTime selectedDate;
  QDateTime today;
  std::optional<QDateTime> lastDate;  // the last date that may be picked; none: no limit
  bool markOutsideMonth = true;
  QHash<QDate, QList<QfColor>> markers;  // by calendar day
  std::function<void(const QDateTime&)> onDaySelected;
  std::function<void(const QDateTime&)> onMonthChanged;  // with the first of the new month
  std::function<void()> onToday;
  QString localeName;  // empty: the default locale
};

// What one day cell shows. The tap handler is set only when the day is enabled.
struct QfCalendarDayCellData {
  QDateTime date;
  bool selected = false;
  bool today = false;
  bool hasMarkers = false;  // the markers hold the day, maybe with no colour
  QList<QfColor> markerColors;
  bool outsideMonth = false;
  bool enabled = true;
  std::function<void()> onTap;
};

// The month calendar's rules over its settings. UI thread only.
class QfMonthCalendarState {
 public:
  explicit QfMonthCalendarState(QfMonthCalendarSettings settings);

  const QfMonthCalendarSettings& settings() const { return settings_; }
  void setSettings(QfMonthCalendarSettings settings) { settings_ = std::move(settings); }

  // False for a date after the day of the last date that may be picked (its time ignored).
  bool isDayEnabled(const QDateTime& date) const;
  // A new day: the platform's selection feedback; another month: the month-changed callback
  // with its first day; then the day-selected callback.
  void selectDay(const QDateTime& date);

  // Whether the month `delta` months from the displayed one may be shown: never past the month
  // of the last date.
  bool canPageMonth(int delta) const;
  // When allowed: the selection feedback, then the month-changed callback with the first day
  // of that month.
  void pageMonth(int delta);
  // The Today control shows while today may be picked and is not both selected and in the
  // displayed month.
  bool showsToday() const;
  // The selection feedback, then the today callback.
  void goToToday();

  QList<QDateTime> gridDates() const;
  QfCalendarDayCellData cellFor(const QDateTime& date);

  // The platform's feedback for a changed selection; Linux has none, so by default nothing
  // happens. For the platform layer and tests.
  static void setSelectionFeedback(std::function<void()> feedback);

 private:
  QfMonthCalendarSettings settings_;
};

}  // namespace vellora::kit
