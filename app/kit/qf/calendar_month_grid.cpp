#include "app/kit/qf/calendar_month_grid.h"

#include "app/kit/qf/calendar_day_cell.h"
#include "app/kit/qf/motion.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace vellora::kit {

namespace {

constexpr int kHeightMs = 250;

QEasingCurve easeOutCubic() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
  return curve;
}

// Takes the whole cell box; a primary click runs the tap handler when there is one.
class TapArea : public QWidget {
 public:
  TapArea(std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    event->setAccepted(event->button() == Qt::LeftButton);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    if (onTap_ && rect().contains(event->position().toPoint())) {
      const auto onTap = onTap_;
      onTap();
    }
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

QfCalendarMonthGrid::QfCalendarMonthGrid(QfMonthCalendarState* state, bool animate,
                                         CellBuilder builder, QWidget* parent)
    : QWidget(parent),
      state_(state),
      animate_(animate),
      builder_(std::move(builder)),
      sheet_(new QWidget(this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  rebuild();
}

void QfCalendarMonthGrid::rebuild() {
  qDeleteAll(areas_);
  areas_.clear();
  cells_.clear();
  for (const QDateTime& date : state_->gridDates()) {
    QfCalendarDayCellData data = state_->cellFor(date);
    auto* area = new TapArea(data.onTap, sheet_);
    QWidget* cell = builder_ ? builder_(data) : new QfCalendarDayCell(data);
    cell->setParent(area);
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    areas_.append(area);
    cells_.append(cell);
    area->show();
  }
  layoutCells();

  const int target = targetHeight();
  const int from = height();
  if (animation_) animation_->stop();
  const int ms = animate_ && isVisible() ? QfMotion::duration(this, kHeightMs) : 0;
  if (ms == 0 || from == target) {
    setFixedHeight(target);
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(from);
  animation->setEndValue(target);
  animation->setDuration(ms);
  animation->setEasingCurve(easeOutCubic());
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
  for (int i = 0; i < areas_.size(); ++i) {
    const int row = i / 7;
    const int col = i % 7;
    const int left = static_cast<int>(col * column);
    const int right = static_cast<int>((col + 1) * column);
    areas_[i]->setGeometry(left, row * kRowHeight, right - left, kRowHeight);
    QWidget* cell = cells_[i];
    const QSize size = cell->sizeHint().boundedTo(areas_[i]->size());
    cell->setGeometry((areas_[i]->width() - size.width()) / 2, (kRowHeight - size.height()) / 2,
                      size.width(), size.height());
  }
}

}  // namespace vellora::kit
