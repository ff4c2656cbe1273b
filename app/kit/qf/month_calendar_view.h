#pragma once

#include "app/kit/qf/calendar_month_grid.h"
#include "app/kit/qf/month_calendar.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vellora::kit {

class MgStyledLabel;
class QfCalendarWeekdayHeader;
class QfIconButton;

// The kit's month calendar: a header row (previous month, the month's title, Today while
// QfMonthCalendarState::showsToday holds followed by 12 px, next month), 8 px, then the swipe
// area with the weekday initials, 2 px and the day grid. The control keeps no selection: every
// pick, page and Today goes to the settings' callbacks, and the owner hands the new month and day
// back through setSettings.
//
// The paging buttons are disabled where canPageMonth says no. A horizontal drag over the swipe
// area pages when it ends at least 36 px from where it started (to the right: back a month); a
// drag never picks a day. A new month slides in over 250 ms on the ease-out cubic, from the right
// going forward and from the left going back, while the old page slides out; only the incoming
// page ("qf-month-calendar-<year>-<month>") takes input and is read by screen readers. A new
// first day of the week swaps the page at once; under reduced motion nothing slides. Pages are
// at most 276 px (six rows) high. UI thread only.
class QfMonthCalendar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSwipeDistance = 36;
  static constexpr int kSlideMs = 250;
  static constexpr int kMaxPageHeight = 276;
  static constexpr int kTodayGap = 12;

  explicit QfMonthCalendar(QfMonthCalendarSettings settings, QWidget* parent = nullptr);
  ~QfMonthCalendar() override;

  void setSettings(QfMonthCalendarSettings settings);
  const QfMonthCalendarState& state() const { return state_; }

  QfIconButton* previousButton() const { return previous_; }
  QfIconButton* nextButton() const { return next_; }
  QfIconButton* todayButton() const { return today_; }
  QString title() const;
  QWidget* swipeArea() const { return swipeArea_; }
  QfCalendarWeekdayHeader* weekdays() const { return weekdays_; }
  // The page that takes input.
  QfCalendarMonthGrid* page() const { return page_; }
  // The page sliding out, while one does.
  QfCalendarMonthGrid* outgoingPage() const { return outgoing_; }
  // The horizontal distance of the drag under way (0 without one).
  double swipeDistance() const { return swipeTotal_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QfCalendarMonthGrid* makePage();
  void watchSwipe();
  void refreshHeader();
  void layOutPages();
  void slideTo(QfCalendarMonthGrid* incoming, int direction);
  void endSlide();
  void resetSwipe();

  QfMonthCalendarState state_;
  QfIconButton* previous_;
  MgStyledLabel* title_;
  QfIconButton* today_;
  QWidget* todayGap_;
  QfIconButton* next_;
  QWidget* swipeArea_;
  QfCalendarWeekdayHeader* weekdays_;
  QWidget* pager_;
  QfCalendarMonthGrid* page_ = nullptr;
  QPointer<QfCalendarMonthGrid> outgoing_;
  QPointer<QVariantAnimation> slide_;
  int slideDirection_ = 1;
  double slideProgress_ = 1;

  bool swipeTracking_ = false;
  bool swiping_ = false;
  double swipeStartX_ = 0;
  double swipeTotal_ = 0;
};

}  // namespace vellora::kit
