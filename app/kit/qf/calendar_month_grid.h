#pragma once

#include "app/kit/qf/month_calendar.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vellora::kit {

class QfCalendarDay;

// The month calendar's grid: one row of 46 per week of the grid dates, 7 equal columns, each a
// QfCalendarDay (named by its ISO date) that selects the day (QfMonthCalendarState selectDay)
// when it is enabled and ignores taps otherwise. With animation on, a change of
// height (a month of 5 or 6 weeks) moves over 250 ms on an ease-out cubic, anchored at the top
// and clipped; otherwise, and under reduced motion, at once. UI thread only.
class QfCalendarMonthGrid : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 46;
  // `state` must outlive the grid.
  QfCalendarMonthGrid(QfMonthCalendarState* state, bool animate, QWidget* parent = nullptr);

  // Follows the state's settings: the same dates keep their cells, which move to the new
  // selection and markers; other dates get new cells.
  void rebuild();
  void setAnimate(bool animate) { animate_ = animate; }

  int rowCount() const { return static_cast<int>(cells_.size() / 7); }
  // The height the grid is moving to.
  int targetHeight() const { return rowCount() * kRowHeight; }
  // The cell of grid date `index`; it takes the taps of its whole area.
  QfCalendarDay* tapArea(int index) const { return cells_.value(index); }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutCells();

  QfMonthCalendarState* state_;
  bool animate_;
  QWidget* sheet_;  // all rows at full height, clipped by the grid
  QList<QDateTime> dates_;
  QList<QfCalendarDay*> cells_;
  QPointer<QVariantAnimation> animation_;
};

}  // namespace vellora::kit
