#pragma once

#include "app/kit/qf/month_calendar.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace vellora::kit {

// The month calendar's grid: one row of 46 per week of the grid dates, 7 equal columns, each
// holding its day cell centred in a tap area that selects the day (QfMonthCalendarState
// selectDay) when it is enabled and ignores taps otherwise. With animation on, a change of
// height (a month of 5 or 6 weeks) moves over 250 ms on an ease-out cubic, anchored at the top
// and clipped; otherwise, and under reduced motion, at once. UI thread only.
class QfCalendarMonthGrid : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 46;
  using CellBuilder = std::function<QWidget*(const QfCalendarDayCellData&)>;

  // `state` must outlive the grid. Without a builder the grid shows QfCalendarDayCell.
  QfCalendarMonthGrid(QfMonthCalendarState* state, bool animate, CellBuilder builder = {},
                      QWidget* parent = nullptr);

  // Builds the cells again from the state's settings (a new month, selection or markers).
  void rebuild();
  void setAnimate(bool animate) { animate_ = animate; }

  int rowCount() const { return static_cast<int>(cells_.size() / 7); }
  // The height the grid is moving to.
  int targetHeight() const { return rowCount() * kRowHeight; }
  // The tap area of grid date `index`, holding its cell.
  QWidget* tapArea(int index) const { return areas_.value(index); }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutCells();

  QfMonthCalendarState* state_;
  bool animate_;
  CellBuilder builder_;
  QWidget* sheet_;  // all rows at full height, clipped by the grid
  QList<QWidget*> areas_;
  QList<QWidget*> cells_;
  QPointer<QVariantAnimation> animation_;
};

}  // namespace vellora::kit
