/*
 * Lays out the month's day cells and animates the grid's height when the number of weeks changes.
 * The cells sit on an inner sheet that has the full target height at once, while the grid around
 * it grows or shrinks and clips it. A rebuild either updates the existing cells or replaces them
 * all, depending on whether the dates changed.
 */
#include "app/kit/qf/calendar_month_grid.h"

#include "app/kit/qf/calendar_day.h"
#include "app/kit/qf/motion.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace vellora::kit {

namespace {

constexpr int kCalendarGridHeightMs = 250;

}  // namespace

QfCalendarMonthGrid::QfCalendarMonthGrid(QfMonthCalendarState* state, bool animate, QWidget* parent)
    : QWidget(parent), state_(state), animate_(animate), sheet_(new QWidget(this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  rebuild();
}

void QfCalendarMonthGrid::rebuild() {
  const QList<QDateTime> dates = state_->gridDates();
  if (dates == dates_) {
    for (int i = 0; i < cells_.size(); ++i) cells_[i]->setData(state_->cellFor(dates_[i]));
    return;
  }
  // The old cells are destroyed immediately, so pointers obtained from tapArea() do not survive a
  // change of dates.
  qDeleteAll(cells_);
  cells_.clear();
  dates_ = dates;
  for (const QDateTime& date : dates_) {
    auto* cell = new QfCalendarDay(state_->cellFor(date), state_->settings().localeName, sheet_);
    cells_.append(cell);
    // Qt keeps a child hidden when it is added to an already visible parent, until it is shown
    // explicitly.
    cell->show();
  }
  layoutCells();

  const int target = targetHeight();
  const int from = height();
  if (animation_) animation_->stop();
  const int ms = animate_ && isVisible() ? QfMotion::duration(this, kCalendarGridHeightMs) : 0;
  if (ms == 0 || from == target) {
    setFixedHeight(target);
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(from);
  animation->setEndValue(target);
  animation->setDuration(ms);
  animation->setEasingCurve(qfEaseOutCubic());
  connect(animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setFixedHeight(value.toInt()); });
  animation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize QfCalendarMonthGrid::sizeHint() const {
  return QSize(7 * 44, targetHeight());
}

void QfCalendarMonthGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutCells();
}

void QfCalendarMonthGrid::layoutCells() {
  // Anchored at the top: the sheet keeps its full height while the grid's own height moves.
  sheet_->setGeometry(0, 0, width(), targetHeight());
  const double column = width() / 7.0;
  for (int i = 0; i < cells_.size(); ++i) {
    const int row = i / 7;
    const int col = i % 7;
    // Neighbours truncate the same boundary, so no gap or overlap appears: at width 100 the first
    // edges are 0, 14, 28, 42 and 57, making the fourth column 15 wide.
    const int left = static_cast<int>(col * column);
    const int right = static_cast<int>((col + 1) * column);
    cells_[i]->setGeometry(left, row * kRowHeight, right - left, kRowHeight);
  }
}

}  // namespace vellora::kit
