/*
 * Tells a horizontal drag from a click on a strip laid over other widgets. A left press arms it,
 * movement past the platform's drag distance calls onStart_, and further moves report steps
 * through onDelta_. Release, hiding and a lost grab end a drag through finish(), which calls
 * onEnd_. Clicks and wheel turns are sent on to the widget that widgetBelow() finds.
 */
#include "app/kit/mg/resize_handle.h"

#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

namespace vellora::kit {

MgResizeHandle::MgResizeHandle(std::function<void()> onStart,
                               std::function<void(double dx)> onDelta, std::function<void()> onEnd,
                               QWidget* parent)
    : QWidget(parent),
      onStart_(std::move(onStart)),
      onDelta_(std::move(onDelta)),
      onEnd_(std::move(onEnd)) {
  setCursor(Qt::SplitHCursor);
  setAccessibleName(l10n::marrowgateLocalizationsOrEnglish(this)->resizePanel());
}

void MgResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  // Global coordinates stay valid if the strip itself moves while the drag resizes its
  // surroundings.
  pressGlobal_ = event->globalPosition();
  lastX_ = pressGlobal_.x();
  event->accept();
}

void MgResizeHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const double x = event->globalPosition().x();
  if (!dragging_) {
    if (std::abs(x - pressGlobal_.x()) < QApplication::styleHints()->startDragDistance()) return;
    dragging_ = true;
    if (onStart_) onStart_();
  }
  // On the first step lastX_ is still the press position, so the slop is not lost: with a drag
  // distance of 10, a press at 100 moved to 112 reports 12, and a move on to 115 reports 3.
  const double dx = x - lastX_;
  lastX_ = x;
  if (dx != 0 && onDelta_) onDelta_(dx);
}

void MgResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  pressed_ = false;
  if (dragging_) {
    finish();
    return;
  }
  // A click on the strip belongs to what lies below it.
  if (QWidget* below = widgetBelow(event->position().toPoint())) {
    const QPointF local = below->mapFromGlobal(event->globalPosition());
    // The strip took the original press, so the widget below gets both halves of the click, with
    // the position mapped to its own coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, local, event->globalPosition(), Qt::LeftButton,
                      Qt::LeftButton, event->modifiers());
    QMouseEvent release(QEvent::MouseButtonRelease, local, event->globalPosition(), Qt::LeftButton,
                        Qt::NoButton, event->modifiers());
    QApplication::sendEvent(below, &press);
    QApplication::sendEvent(below, &release);
  }
}

void MgResizeHandle::wheelEvent(QWheelEvent* event) {
  QWidget* below = widgetBelow(event->position().toPoint());
  if (!below) {
    event->ignore();
    return;
  }
  QWheelEvent forwarded(below->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                        event->pixelDelta(), event->angleDelta(), event->buttons(),
                        event->modifiers(), event->phase(), event->inverted());
  QApplication::sendEvent(below, &forwarded);
}

void MgResizeHandle::hideEvent(QHideEvent* event) {
  pressed_ = false;
  if (dragging_) finish();
  QWidget::hideEvent(event);
}

bool MgResizeHandle::event(QEvent* event) {
  // A grab taken away mid-drag (another window, a pop-up) cancels the drag.
  if (event->type() == QEvent::UngrabMouse && dragging_) {
    pressed_ = false;
    finish();
  }
  return QWidget::event(event);
}

void MgResizeHandle::finish() {
  // Cleared before the callback, so that an onEnd_ that hides the strip does not end the drag a
  // second time through hideEvent().
  dragging_ = false;
  if (onEnd_) onEnd_();
}

QWidget* MgResizeHandle::widgetBelow(QPoint local) const {
  QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  auto* self = const_cast<MgResizeHandle*>(this);
  // childAt skips widgets that are transparent for the mouse.
  self->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QWidget* below = parent->childAt(mapTo(parent, local));
  self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // Where no other child lies under the point, the parent itself receives the event.
  return below ? below : parent;
}

}  // namespace vellora::kit
