#pragma once

#include "app/kit/mg/overlay_host.h"
#include "app/kit/qf/color.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::kit {

// Why a layer is asked to close. Requests from the user go through the close guard; a layer
// closed by its own code (an activated menu entry, a dialog's answer) does not.
enum class OverlayCloseReason { escape, barrier, closeButton };

// One layer of an OverlayHost: a child of the window root above the content.
//
// A route (dialogs, popovers) covers the whole root; with a modal barrier it takes every press
// that misses its own children (a press on the barrier closes it only when dismissible), draws
// the barrier colour and keeps Tab among its own widgets. A free layer (menus, toasts, tooltips)
// covers only its box, placed by its placement function: presses outside it reach what lies
// below. A layer draws with the theme and kit settings of the widget that opened it.
//
// A layer finishes once, with an optional result; the host then removes it (deletes it later)
// and gives the focus back to the widget that had it before the layer opened, when that widget
// is still alive. UI thread only.
class OverlayLayer : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { route, free };
  using Placement = std::function<QRect(const QSize& hostSize)>;
  using CloseGuard = std::function<QCoro::Task<bool>(OverlayCloseReason)>;

  explicit OverlayLayer(Kind kind, QWidget* opener = nullptr);
  ~OverlayLayer() override;

  Kind kind() const { return kind_; }
  QWidget* opener() const { return opener_; }
  OverlayHost* host() const { return host_; }

  // Routes only: a barrier over the whole window.
  void setModalBarrier(bool modal, bool dismissible = true, QfColor colour = {});
  bool isModal() const { return modal_; }
  bool isDismissible() const { return dismissible_; }
  // Whether Escape closes this layer (through the guard); on by default, off for tooltips.
  void setHandlesEscape(bool handles) { handlesEscape_ = handles; }
  bool handlesEscape() const { return handlesEscape_; }
  // Asked before a close requested by Escape, the barrier or a close button; false keeps the
  // layer open.
  void setCloseGuard(CloseGuard guard) { closeGuard_ = std::move(guard); }
  // Free layers: the box in the root's coordinates for the root's size. Routes fill the root.
  void setPlacement(Placement placement) { placement_ = std::move(placement); }

  // A close asked by the user: runs the close guard first (once at a time).
  void requestClose(OverlayCloseReason reason);
  // Finishes the layer with `result` (none: dismissed). Later calls do nothing.
  void finish(std::optional<QVariant> result = std::nullopt);
  bool isFinished() const { return state_->done; }

  // Completes with the result when the layer finishes (at once when it has); a layer destroyed
  // unfinished completes with none.
  QCoro::Task<std::optional<QVariant>> result();

  // Places the layer for the root's size; called on insertion and whenever the root resizes.
  virtual void relayout(const QSize& hostSize);

 signals:
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  friend class OverlayHost;
  struct State {
    bool done = false;
    std::optional<QVariant> value;
    std::vector<std::coroutine_handle<>> waiters;
  };
  struct ResultAwaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    std::optional<QVariant> await_resume() const { return state->value; }
  };
  QCoro::Task<> guardedClose(OverlayCloseReason reason);
  static void complete(const std::shared_ptr<State>& state, std::optional<QVariant> value);

  Kind kind_;
  QPointer<QWidget> opener_;
  QPointer<OverlayHost> host_;
  QPointer<QWidget> focusBefore_;
  bool modal_ = false;
  bool dismissible_ = true;
  QfColor barrierColour_;
  bool handlesEscape_ = true;
  bool guarding_ = false;
  CloseGuard closeGuard_;
  Placement placement_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vellora::kit
