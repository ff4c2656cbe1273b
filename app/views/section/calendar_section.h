#pragma once

#include "app/kit/qf/month_calendar.h"
#include "app/views/data/section_sources.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace vellora::kit {
class QfMonthCalendar;
}

namespace vellora::views {

// The calendar's marked days: of the 56 days from 7 days before the first of `month`, those not
// after `today` that have items, each with no colour of its own.
QHash<QDate, QList<kit::QfColor>> calendarDayMarkers(const QDate& month, const QDate& today,
                                                     const DayCounts& counts);

// What the calendar section shows around the chosen day's content.
struct CalendarSectionInputs {
  QDate visibleMonth;  // any day of it
  QDate selectedDay;
  QDate today;
  DayCounts dayCounts;
  kit::QfWeekFirstDay weekFirstDay = kit::QfWeekFirstDay::sunday;
  QString header;  // the day pane's title line
  QString localeName;
  std::function<void(const QDateTime&)> onSelectDay;
  std::function<void(const QDateTime&)> onShowMonth;
};

// The calendar section's frame: the month calendar ("section-calendar", 12 px around it) and
// the day pane (its title line, 15/600 on one line, padded 12, 12, 12, 8, over the day's
// content). From 640 px wide the calendar sits in a 320 px column that scrolls, then a 1 px
// divider, then the pane; narrower, the calendar is centred at most 344 px wide above a 1 px
// divider and the pane. Today is the last day that may be picked; the Today control picks it.
// UI thread only.
class CalendarSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWideFrom = 640;
  static constexpr int kColumnWidth = 320;
  static constexpr int kNarrowMaxWidth = 344;
  static constexpr int kPadding = 12;

  explicit CalendarSection(QWidget* parent = nullptr);

  void setInputs(CalendarSectionInputs inputs);
  // The day's content (the pane owns it from now on; the previous one is deleted).
  void setContent(QWidget* content);

  kit::QfMonthCalendar* calendar() const { return calendar_; }
  // The padded box around the calendar, as laid out (the scroll area when wide).
  QWidget* calendarBox() const;
  QWidget* divider() const { return divider_; }
  QWidget* pane() const { return pane_; }
  QString header() const { return inputs_.header; }
  QWidget* content() const { return content_; }
  bool isWide() const { return width() >= kWideFrom; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();
  kit::QfMonthCalendarSettings settingsFor() const;

  CalendarSectionInputs inputs_;
  QScrollArea* scroll_;
  QWidget* padded_;
  kit::QfMonthCalendar* calendar_;
  QWidget* divider_;
  QWidget* pane_;
  QWidget* title_;
  QPointer<QWidget> content_;
};

}  // namespace vellora::views
