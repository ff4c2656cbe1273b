/*
 * Works out which days a month's grid holds, what each day cell shows, and which callbacks a pick,
 * a page step or Today sets off. Comparisons rest on the local start of a day or month, so times
 * of day drop out. The state object moves no date itself: it reports through the callbacks in its
 * settings, and its answers change once setSettings brings new ones. The selection feedback is a
 * single hook shared by all instances.
 */
#include "app/kit/qf/month_calendar.h"

#include "app/l10n/date_format.h"

#include <QLocale>

namespace vellora::kit {

namespace {

std::function<void()>& selectionFeedback() {
  static std::function<void()> feedback;
  return feedback;
}

void giveSelectionFeedback() {
  // Calling an empty std::function throws, so an unset hook is skipped.
  if (selectionFeedback()) selectionFeedback()();
}

}  // namespace

QDateTime dateOnly(const QDateTime& dateTime) {
  // startOfDay, not QTime(0, 0): on a day whose midnight does not exist the day starts later.
  return dateTime.toLocalTime().date().startOfDay();
}

QDateTime firstDayOfMonth(const QDateTime& dateTime) {
  const QDate day = dateTime.toLocalTime().date();
  return QDate(day.year(), day.month(), 1).startOfDay();
}

QList<QDateTime> monthGridDays(const QDateTime& month, QfWeekFirstDay firstDay) {
  const QDate first = firstDayOfMonth(month).date();
  // An invalid date stays invalid under addDays and compares equal to an invalid end, so the loop
  // below would not finish.
  if (!first.isValid()) return {};
  const QDate last = first.addMonths(1).addDays(-1);
  const int weekStart = firstDay == QfWeekFirstDay::monday ? Qt::Monday : Qt::Sunday;
  // The + 7 keeps the remainder from going negative. June 2026 with Sunday weeks: the 1st is a
  // Monday, (1 - 7 + 7) % 7 = 1 day back, 31 May; the 30th is a Tuesday, (7 + 6 - 2) % 7 = 4 days
  // on, 4 July; 35 dates.
  const QDate start = first.addDays(-((first.dayOfWeek() - weekStart + 7) % 7));
  const QDate end = last.addDays((weekStart + 6 - last.dayOfWeek()) % 7);
  QList<QDateTime> dates;
  for (QDate d = start; d <= end; d = d.addDays(1)) dates.append(d.startOfDay());
  return dates;
}

QString monthTitle(const QDateTime& month, const QString& localeName) {
  const QString locale = localeName.isEmpty() ? QLocale().name() : localeName;
  const QString text = l10n::DateFormatter::forSkeleton(u"yMMMM", locale).format(month);
  if (text.isEmpty()) return text;
  return text.left(1).toUpper() + text.mid(1);
}

QfMonthCalendarState::QfMonthCalendarState(QfMonthCalendarSettings settings)
    : settings_(std::move(settings)) {}

bool QfMonthCalendarState::isDayEnabled(const QDateTime& date) const {
  if (!settings_.lastDate) return true;
  // Only the limit is cut to the start of its day; `date` is compared as given, which is why
  // showsToday cuts today first.
  return date <= dateOnly(*settings_.lastDate);
}

void QfMonthCalendarState::selectDay(const QDateTime& date) {
  const QDateTime displayed = firstDayOfMonth(settings_.displayedMonth);
  const QDateTime month = firstDayOfMonth(date);
  if (dateOnly(date) != dateOnly(settings_.selectedDate) || month != displayed) {
    giveSelectionFeedback();
  }
  // Copies: a callback may replace the settings.
  const auto onMonthChanged = settings_.onMonthChanged;
  const auto onDaySelected = settings_.onDaySelected;
  // The month goes first, so the owner can page before the day arrives: 31 May tapped in June's
  // grid sends 1 May, then 31 May. Tapping the selected day again still reports it.
  if (month != displayed && onMonthChanged) onMonthChanged(month);
  if (onDaySelected) onDaySelected(date);
}

bool QfMonthCalendarState::canPageMonth(int delta) const {
  const QDate first = firstDayOfMonth(settings_.displayedMonth).date().addMonths(delta);
  if (!settings_.lastDate) return true;
  // The first of the target month decides: a last date of 1 July lets July be shown, 30 June does
  // not.
  return first <= settings_.lastDate->toLocalTime().date();
}

void QfMonthCalendarState::pageMonth(int delta) {
  if (!canPageMonth(delta)) return;
  giveSelectionFeedback();
  const QDateTime target =
      firstDayOfMonth(settings_.displayedMonth).date().addMonths(delta).startOfDay();
  const auto onMonthChanged = settings_.onMonthChanged;
  if (onMonthChanged) onMonthChanged(target);
}

bool QfMonthCalendarState::showsToday() const {
  const QDateTime today = dateOnly(settings_.today);
  if (!isDayEnabled(today)) return false;
  return !(dateOnly(settings_.selectedDate) == today &&
           firstDayOfMonth(settings_.displayedMonth) == firstDayOfMonth(today));
}

void QfMonthCalendarState::goToToday() {
  giveSelectionFeedback();
  const auto onToday = settings_.onToday;
  if (onToday) onToday();
}

QList<QDateTime> QfMonthCalendarState::gridDates() const {
  return monthGridDays(settings_.displayedMonth, settings_.weekFirstDay);
}

QfCalendarDayCellData QfMonthCalendarState::cellFor(const QDateTime& date) {
  QfCalendarDayCellData cell;
  cell.date = date;
  cell.selected = date == dateOnly(settings_.selectedDate);
  cell.today = date == dateOnly(settings_.today);
  // Looked up with constFind so that a day stored with an empty colour list still counts as
  // marked.
  const auto marker = settings_.markers.constFind(date.date());
  cell.hasMarkers = marker != settings_.markers.constEnd();
  if (cell.hasMarkers) cell.markerColors = *marker;
  cell.outsideMonth = settings_.markOutsideMonth &&
                      firstDayOfMonth(date) != firstDayOfMonth(settings_.displayedMonth);
  cell.enabled = isDayEnabled(date);
  // The handler keeps its own copy of the date but a bare `this`, so the state must outlive the
  // cells it fills.
  if (cell.enabled) cell.onTap = [this, date] { selectDay(date); };
  return cell;
}

void QfMonthCalendarState::setSelectionFeedback(std::function<void()> feedback) {
  selectionFeedback() = std::move(feedback);
}

}  // namespace vellora::kit
