/*
 * Turns mouse events anywhere inside a widget into window moves and title bar double clicks. An
 * application-wide event filter follows press, move and release: a press that travels far enough
 * starts a system move, and one released before that goes to tap(). tap() pairs two taps by time
 * and distance. The filter answers false throughout, so the child widgets receive their events as
 * usual.
 */
#include "app/kit/mg/window_drag_area.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr qint64 kDoubleTapMs = 300;
constexpr double kDoubleTapDistance = 100;

// Shared by the areas that are given no scheduler, and created on first use.
TimerScheduler& dragAreaTimers() {
  static QtTimerScheduler timers;
  return timers;
}

}  // namespace

void QtWindowControl::startMove() {
  if (window_ && window_->windowHandle()) window_->windowHandle()->startSystemMove();
}

void QtWindowControl::titleBarDoubleClick() {
  if (!window_) return;
  if (window_->isMaximized()) {
    window_->showNormal();
  } else {
    window_->showMaximized();
  }
}

MgWindowDragArea::MgWindowDragArea(QWidget* child, MgWindowControl* control, TimerScheduler* timers,
                                   QWidget* parent)
    : QWidget(parent), control_(control), timers_(timers ? timers : &dragAreaTimers()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  qApp->installEventFilter(this);
}

MgWindowDragArea::~MgWindowDragArea() {
  qApp->removeEventFilter(this);
}

// The first tap stores its position and starts the wait. With a first tap at (100, 100), a second
// at (160, 180) is exactly 100 away and counts; one at (161, 180) does not and becomes the new
// first tap.
void MgWindowDragArea::tap(QPoint globalPosition) {
  if (pendingDoubleClick_.isActive() && lastTap_) {
    const QPoint d = globalPosition - *lastTap_;
    if (std::hypot(d.x(), d.y()) <= kDoubleTapDistance) {
      pendingDoubleClick_.cancel();
      // Forgetting the pair makes a third quick tap start a new wait instead of a second double
      // click.
      lastTap_.reset();
      control_->titleBarDoubleClick();
      return;
    }
  }
  lastTap_ = globalPosition;
  pendingDoubleClick_.cancel();
  pendingDoubleClick_ = timers_->singleShot(kDoubleTapMs, [this] { lastTap_.reset(); });
}

bool MgWindowDragArea::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease) {
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the mouse events of the whole application, so those outside this area are
  // dropped here.
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // Qt hands an unhandled event to each ancestor in turn: act on it once.
  if (mouse->timestamp() == lastEventStamp_ && type == lastEventType_ &&
      type != QEvent::MouseMove) {
    return false;
  }
  lastEventStamp_ = mouse->timestamp();
  lastEventType_ = type;
  const QPoint global = mouse->globalPosition().toPoint();
  switch (type) {
    case QEvent::MouseButtonPress:
      if (mouse->button() == Qt::LeftButton) {
        pressAt_ = global;
        // Clears a drag whose release never arrived here.
        dragging_ = false;
      }
      break;
    case QEvent::MouseMove:
      if (pressAt_ && !dragging_ && (mouse->buttons() & Qt::LeftButton) &&
          (global - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Set before the call, so further moves of the same press do not start another system
        // move.
        dragging_ = true;
        control_->startMove();
      }
      break;
    case QEvent::MouseButtonRelease:
      if (mouse->button() == Qt::LeftButton && pressAt_) {
        // A press that became a drag must not count as half of a double click.
        if (!dragging_) tap(global);
        pressAt_.reset();
        dragging_ = false;
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace vellora::kit
