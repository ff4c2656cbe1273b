/*
 * Carries a layer from creation to its single finish, and handles its barrier, its keys and the
 * Tab order of modals. Requests made by the user enter through requestClose and pass the guard if
 * there is one; finish then completes the shared state, emits the signal and has the host remove
 * the layer. Waiting coroutines hold that state themselves, so they can read the result after the
 * widget is gone.
 */
#include "app/kit/mg/overlay_layer.h"

#include "app/core/async_gate.h"
#include "app/kit/mg/overlay_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vellora::kit {

// The widget has no parent until a host inserts it, so until then its creator owns it.
OverlayLayer::OverlayLayer(Kind kind, QWidget* opener)
    : QWidget(nullptr), kind_(kind), opener_(opener) {
  setFocusPolicy(Qt::ClickFocus);
  setObjectName(kind == Kind::route ? QStringLiteral("OverlayRoute")
                                    : QStringLiteral("OverlayLayer"));
}

OverlayLayer::~OverlayLayer() {
  // Does nothing for a layer that has finished, as done is already set.
  complete(state_, std::nullopt);
}

void OverlayLayer::setModalBarrier(bool modal, bool dismissible, QfColor colour) {
  modal_ = modal;
  dismissible_ = dismissible;
  barrierColour_ = colour;
  update();
}

void OverlayLayer::complete(const std::shared_ptr<State>& state, std::optional<QVariant> value) {
  if (state->done) return;
  state->done = true;
  state->value = std::move(value);
  std::vector<std::coroutine_handle<>> waiters;
  // The list is emptied before resuming, so each handle is resumed once; done is set by now, so
  // later waiters do not suspend.
  waiters.swap(state->waiters);
  for (std::coroutine_handle<> handle : waiters) core::detail::resumeLater(handle);
}

void OverlayLayer::finish(std::optional<QVariant> result) {
  if (state_->done) return;
  // Completed before the signal, so a slot that calls finish again returns at once.
  complete(state_, std::move(result));
  emit finished();
  if (host_) host_->remove(this);
}

QCoro::Task<std::optional<QVariant>> OverlayLayer::result() {
  // The state outlives the layer, so a waiter is never left behind by a deleted layer.
  ResultAwaiter waiting{state_};  // named: GCC 12 destroys awaited temporaries twice
  std::optional<QVariant> value = co_await waiting;
  co_return value;
}

void OverlayLayer::requestClose(OverlayCloseReason reason) {
  // While the guard's question is open, further requests are dropped: Escape pressed twice asks
  // once.
  if (state_->done || guarding_) return;
  if (!closeGuard_) {
    finish();
    return;
  }
  guardedClose(reason);
}

QCoro::Task<> OverlayLayer::guardedClose(OverlayCloseReason reason) {
  guarding_ = true;
  QPointer<OverlayLayer> self(this);
  auto asking = closeGuard_(reason);
  const bool close = co_await std::move(asking);
  // The layer may have been deleted while the guard was waiting, so no member is touched before
  // this check.
  if (!self) co_return;
  // Lets a layer that stayed open be asked again.
  guarding_ = false;
  if (close) finish();
}

void OverlayLayer::relayout(const QSize& hostSize) {
  // A placement function wins for routes too. A free layer without one keeps its geometry.
  if (placement_) {
    setGeometry(placement_(hostSize));
  } else if (kind_ == Kind::route) {
    setGeometry(QRect(QPoint(0, 0), hostSize));
  }
}

void OverlayLayer::paintEvent(QPaintEvent*) {
  // A fully transparent barrier paints nothing, yet still takes presses.
  if (!modal_ || barrierColour_.a <= 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), barrierColour_.toQColor());
}

void OverlayLayer::mousePressEvent(QMouseEvent* event) {
  // Reached only by presses that no child of the layer took.
  event->accept();
  if (kind_ == Kind::route && modal_ && dismissible_) requestClose(OverlayCloseReason::barrier);
}

void OverlayLayer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && handlesEscape_ &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    requestClose(OverlayCloseReason::escape);
    return;
  }
  // Other keys, and Escape with Shift or another modifier, go on to the parent.
  event->ignore();
}

bool OverlayLayer::focusNextPrevChild(bool next) {
  if (kind_ != Kind::route || !modal_) return QWidget::focusNextPrevChild(next);
  // Tab stays among the modal's own widgets, in the window's focus order.
  std::vector<QWidget*> chain;
  // The focus chain is a ring through the whole window, so the walk ends when it comes back to
  // this layer.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      chain.push_back(w);
    }
  }
  // With nothing to step to, the layer takes the focus itself, so that Tab does not leave the
  // modal.
  if (chain.empty()) {
    setFocus(Qt::OtherFocusReason);
    return true;
  }
  const QWidget* current = QApplication::focusWidget();
  const auto at = std::find(chain.begin(), chain.end(), current);
  const auto count = static_cast<std::ptrdiff_t>(chain.size());
  std::ptrdiff_t index;
  if (at == chain.end()) {
    index = next ? 0 : count - 1;
  } else {
    // Adding count keeps the value from going negative: of 3 widgets, back from 0 gives (0-1+3)%3
    // = 2.
    index = ((at - chain.begin()) + (next ? 1 : -1) + count) % count;
  }
  chain[static_cast<std::size_t>(index)]->setFocus(next ? Qt::TabFocusReason
                                                        : Qt::BacktabFocusReason);
  return true;
}

}  // namespace vellora::kit
