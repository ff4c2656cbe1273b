/*
 * Lays a draggable thumb over a scroll area and keeps it in step with the area's own QScrollBar,
 * which holds the scroll position. A drag only sets that bar's value, so wheel, keyboard and drag
 * scrolling all come back through onScrolled, which moves the thumb, makes it opaque and starts
 * the idle time. After the idle time a periodic timer lowers the opacity and a single shot ends
 * the fade. During a mouse drag with a label callback, labelAnchor_ holds the pointer position,
 * and its presence decides whether updateLabel does any work.
 */
#include "app/kit/mg/scrollbar.h"

#include "app/kit/mg/placement_delegates.h"
#include "app/kit/mg/scroll_label_bubble.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kLabelMargin = 18;
// Time between two fade steps, so a 300 ms fade has about 18 of them.
constexpr int kFrameMs = 16;

}  // namespace

MgScrollbar::MgScrollbar(QAbstractScrollArea* area, LabelCallback label, TimerScheduler* timers)
    : QWidget(area), area_(area), label_(std::move(label)) {
  // A scheduler that is handed in is not owned and must outlive this widget.
  if (!timers) {
    ownTimers_ = std::make_unique<QtTimerScheduler>();
    timers = ownTimers_.get();
  }
  timers_ = timers;
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Both are watched: a resize of either can move the trailing edge or change the track.
  area->viewport()->installEventFilter(this);
  area->installEventFilter(this);
  QScrollBar* scroll = area->verticalScrollBar();
  connect(scroll, &QScrollBar::valueChanged, this, &MgScrollbar::onScrolled);
  connect(scroll, &QScrollBar::rangeChanged, this, &MgScrollbar::place);
  setCursor(Qt::ArrowCursor);
  place();
  show();
}

MgScrollbar::~MgScrollbar() = default;

QScrollBar* MgScrollbar::bar() const {
  return area_ ? area_->verticalScrollBar() : nullptr;
}

// Defined here because turning the QPointer into a plain pointer needs the complete class, which
// the header only declares.
MgScrollLabelBubble* MgScrollbar::labelBubble() const {
  return bubble_;
}

QRectF MgScrollbar::thumbRect() const {
  QScrollBar* scroll = bar();
  if (!scroll || !area_) return {};
  const QRect viewport = area_->viewport()->geometry();
  const double range = scroll->maximum() - scroll->minimum();
  if (range <= 0 || viewport.height() <= 0) return {};
  const double track = viewport.height();
  const double page = std::max(1, scroll->pageStep());
  // The page's share of the whole content, scaled to the track. With a 400 px viewport, a page of
  // 400 and a range of 600 the thumb is 400 * 400 / 1000 = 160 px; the outer min keeps it inside a
  // track shorter than the minimum length.
  const double length = std::min(track, std::max(kMinThumbLength, track * page / (range + page)));
  const double fraction = (scroll->value() - scroll->minimum()) / range;
  // The thumb travels only the track it does not cover: at value 300 of 600, half of 400 - 160
  // puts the top at 120.
  const double top = fraction * (track - length);
  const bool ltr = layoutDirection() == Qt::LeftToRight;
  const double left = ltr ? viewport.width() - kEdgeGap - kThickness : kEdgeGap;
  return QRectF(left, top, kThickness, length);
}

void MgScrollbar::place() {
  if (!area_) return;
  const QRectF thumb = thumbRect();
  // Hiding also ends a running drag, through hideEvent.
  if (thumb.isEmpty()) {
    hide();
    return;
  }
  const QPoint origin = area_->viewport()->geometry().topLeft();
  // thumbRect is relative to the viewport, but this widget is a child of the area, hence the shift
  // by the viewport's origin.
  setGeometry(thumb.translated(origin).toAlignedRect());
  raise();
  show();
  update();
}

void MgScrollbar::onScrolled() {
  place();
  setOpacity(1);
  // A fade still running would lower the opacity that was just set to 1.
  fadeFrames_.cancel();
  fadeEnd_.cancel();
  idle_ = timers_->singleShot(kIdleMs, [this] { startFade(); });
  if (!labelAnchor_) return;
  // A scroll made while the area paints moves the bubble after that frame.
  if (area_ && area_->viewport()->paintingActive()) {
    QMetaObject::invokeMethod(this, &MgScrollbar::updateLabel, Qt::QueuedConnection);
  } else {
    updateLabel();
  }
}

void MgScrollbar::startFade() {
  // A held thumb does not fade; the idle time is started again until the drag is over.
  if (dragging_) {
    idle_ = timers_->singleShot(kIdleMs, [this] { startFade(); });
    return;
  }
  fadeStartMs_ = timers_->clock().monotonicMs();
  fadeFrames_ = timers_->periodic(kFrameMs, [this] {
    // Taken from the clock and not from a count of ticks, so late ticks do not stretch the fade:
    // 75 ms into 300 gives an opacity of 0.75.
    const double elapsed =
        static_cast<double>(timers_->clock().monotonicMs() - fadeStartMs_) / kFadeMs;
    setOpacity(std::max(0.0, 1.0 - elapsed));
  });
  // Ends the ticks and lands on exactly 0, whatever the last tick computed.
  fadeEnd_ = timers_->singleShot(kFadeMs, [this] {
    fadeFrames_.cancel();
    setOpacity(0);
  });
}

void MgScrollbar::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

bool MgScrollbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange) {
    place();
  }
  return QWidget::eventFilter(watched, event);
}

void MgScrollbar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !bar()) {
    event->ignore();
    return;
  }
  dragging_ = true;
  // Global coordinates, because the widget itself moves under the pointer during the drag.
  dragStartY_ = event->globalPosition().y();
  dragStartValue_ = bar()->value();
  setOpacity(1);
  idle_.cancel();
  fadeFrames_.cancel();
  fadeEnd_.cancel();
  // Only a mouse (not touch or a pen) shows the label.
  if (label_ && event->device() && event->device()->type() == QInputDevice::DeviceType::Mouse) {
    labelAnchor_ = area_->viewport()->mapFromGlobal(event->globalPosition()).toPoint();
    updateLabel();
  }
}

void MgScrollbar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !bar()) return;
  QScrollBar* scroll = bar();
  const double track = area_->viewport()->height();
  // Pixels the thumb can travel. With a 400 px track, a 160 px thumb and a range of 600, a move of
  // 24 px scrolls 24 * 600 / 240 = 60. It is 0 when the thumb fills the track, and the division is
  // then skipped.
  const double free = track - thumbRect().height();
  const double range = scroll->maximum() - scroll->minimum();
  if (free > 0) {
    const double dy = event->globalPosition().y() - dragStartY_;
    // Counted from the value at the press, so rounding errors do not add up over many moves.
    scroll->setValue(dragStartValue_ + static_cast<int>(std::lround(dy * range / free)));
  }
  // setValue may already have refreshed the bubble at the old anchor; this moves it to the new
  // one, also when the value did not change.
  if (labelAnchor_) {
    const QPoint anchor = area_->viewport()->mapFromGlobal(event->globalPosition()).toPoint();
    if (anchor != *labelAnchor_) {
      labelAnchor_ = anchor;
      updateLabel();
    }
  }
}

void MgScrollbar::mouseReleaseEvent(QMouseEvent*) {
  if (!dragging_) return;
  dragging_ = false;
  hideLabel();
  idle_ = timers_->singleShot(kIdleMs, [this] { startFade(); });
}

void MgScrollbar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The drag ends with the thumb (nothing left to scroll, or the area went away).
  if (dragging_) {
    dragging_ = false;
    hideLabel();
  }
}

void MgScrollbar::updateLabel() {
  // A queued call can arrive after the drag has ended; the cleared anchor then stops it.
  if (!labelAnchor_ || !label_ || !bar() || !area_) return;
  const std::optional<QString> text = label_(bar()->value());
  if (!text || text->isEmpty()) {
    // Only hidden, so that it can come back at a later offset of the same drag.
    if (bubble_) bubble_->hide();
    return;
  }
  QWidget* viewport = area_->viewport();
  // A child of the area, since a child of the thumb would be clipped to its 8 px.
  if (!bubble_) bubble_ = new MgScrollLabelBubble(area_);
  bubble_->setText(*text);
  const QSizeF space = viewport->size();
  const EdgeLabelPlacementDelegate placement{QPointF(*labelAnchor_), Qt::Vertical,
                                             area_->layoutDirection(), kLabelMargin};
  const QSize size = bubble_->sizeFor(placement.constraintsFor(space).max.width());
  const QPoint at = placement.positionFor(space, QSizeF(size)).toPoint();
  bubble_->setGeometry(QRect(viewport->geometry().topLeft() + at, size));
  bubble_->show();
  bubble_->raise();
}

void MgScrollbar::hideLabel() {
  labelAnchor_.reset();
  // Deleted from the event loop, while the pointer is cleared at once, so the next drag builds a
  // new bubble.
  if (bubble_) bubble_->deleteLater();
  bubble_ = nullptr;
}

void MgScrollbar::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(
      scaleOpacity(QfPalette::of(this).secondaryText().withAlpha(0.4), opacity_).toQColor());
  painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

}  // namespace vellora::kit
