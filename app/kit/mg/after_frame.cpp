#include "app/kit/mg/after_frame.h"

#include "app/core/ui_thread.h"

#include <QEvent>
#include <QPointer>

namespace vellora::kit {

namespace {

// One pending step. It watches the widget's window for the update request that draws the next
// frame; the step is queued from there and so runs once that frame has been drawn. It is not
// the widget's child, so a step that destroys the widget does not destroy it under its own
// call; it goes when the step has run or the widget has gone.
class AfterFrameStep final : public QObject {
 public:
  AfterFrameStep(QWidget* widget, std::function<void()> step)
      : widget_(widget), step_(std::move(step)) {
    connect(widget, &QObject::destroyed, this, &QObject::deleteLater);
    if (!widget->isVisible()) {
      queue();
      return;
    }
    window_ = widget->window();
    window_->installEventFilter(this);
    widget->installEventFilter(this);
    widget->update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool frame = watched == window_.data() && event->type() == QEvent::UpdateRequest;
    const bool hidden = watched == widget_.data() && event->type() == QEvent::Hide;
    if (frame || hidden) queue();
    return false;
  }

 private:
  void queue() {
    if (queued_) return;
    queued_ = true;
    if (window_) window_->removeEventFilter(this);
    if (widget_) widget_->removeEventFilter(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
          std::function<void()> step = std::move(step_);
          deleteLater();
          if (widget_ && step) step();
        },
        Qt::QueuedConnection);
  }

  QPointer<QWidget> widget_;
  QPointer<QWidget> window_;
  std::function<void()> step_;
  bool queued_ = false;
};

}  // namespace

void runAfterFrame(QWidget* widget, std::function<void()> step) {
  core::assertUiThread("runAfterFrame");
  if (!widget || !step) return;
  new AfterFrameStep(widget, std::move(step));
}

}  // namespace vellora::kit
