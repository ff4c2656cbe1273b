#pragma once

#include "app/kit/base/timer_scheduler.h"

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vellora::kit {

// The two calls the kit needs of the native window.
class MgWindowControl {
 public:
  virtual ~MgWindowControl() = default;
  // Starts a system move of the window with the pressed pointer.
  virtual void startMove() = 0;
  // What a double click on the title bar does (maximise or restore).
  virtual void titleBarDoubleClick() = 0;
};

// The window control of a Qt window: a system move, and maximise toggled by a double click.
class QtWindowControl final : public MgWindowControl {
 public:
  explicit QtWindowControl(QWidget* window) : window_(window) {}
  void startMove() override;
  void titleBarDoubleClick() override;

 private:
  QPointer<QWidget> window_;
};

// A strip of the window (its title areas) that moves the window when dragged and answers a
// double click like a title bar. Pointer events still reach the child: the area watches them
// through an application filter. Two taps count as a double click when the second comes within
// 300 ms and 100 logical pixels of the first; otherwise the second one starts a new wait.
// Wheel and trackpad gestures are not pointer presses and do nothing. `control` must outlive
// the area. UI thread only.
class MgWindowDragArea : public QWidget {
  Q_OBJECT

 public:
  MgWindowDragArea(QWidget* child, MgWindowControl* control, TimerScheduler* timers = nullptr,
                   QWidget* parent = nullptr);
  ~MgWindowDragArea() override;

  // One tap (a press released without a drag) at a global position.
  void tap(QPoint globalPosition);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MgWindowControl* control_;
  TimerScheduler* timers_;
  Timer pendingDoubleClick_;
  std::optional<QPoint> lastTap_;
  std::optional<QPoint> pressAt_;
  bool dragging_ = false;
  quint64 lastEventStamp_ = 0;
  QEvent::Type lastEventType_ = QEvent::None;
};

}  // namespace vellora::kit
