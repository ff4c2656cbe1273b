#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace vellora::kit {

// The app's one queue of toasts. show() keeps the newest three (older ones leave without any
// callback) and puts one free layer with the stack on the window's outermost OverlayHost, drawn
// with the theme of the place that showed the first toast; the layer goes when the list
// empties. Ids count up from 0 and are never reused. The list is replaced on every change, so
// each change emits toastsChanged(). Cards time out on `timers`. UI thread only.
class MgToastController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLimit = 3;
  using ToastList = std::shared_ptr<const std::vector<MgToast>>;

  explicit MgToastController(TimerScheduler& timers, QObject* parent = nullptr);
  ~MgToastController() override;

  // `context` must lie inside a window (its root gets the overlay).
  void show(QWidget* context, QString message, MgToastKind kind = MgToastKind::info,
            std::function<void()> action = {});
  // Removes that toast (an unknown id changes nothing but still replaces the list); an empty
  // list takes the layer away.
  void dismiss(int id);
  // Forgets the layer and closes it, if there is one.
  void removeOverlay();
  // Empties the list and removes the layer.
  void clear();

  const ToastList& toasts() const { return toasts_; }
  int nextId() const { return nextId_; }
  // The layer that shows the stack, or null.
  OverlayLayer* overlayEntry() const { return entry_; }
  OverlayHost* overlay() const { return overlay_; }
  TimerScheduler& timers() const { return timers_; }

 signals:
  void toastsChanged();

 private:
  void setToasts(std::vector<MgToast> list);

  TimerScheduler& timers_;
  ToastList toasts_;
  int nextId_ = 0;
  QPointer<OverlayLayer> entry_;
  QPointer<OverlayHost> overlay_;
};

}  // namespace vellora::kit
