#pragma once

#include "app/kit/base/timer_scheduler.h"

#include <QObject>

namespace vellora::shell {

// One side panel's slide: a value from 0 (hidden) to 1 (shown) that moves linearly in time
// toward its target, one step per frame of the scheduler; the layout pass shapes it with the
// pane curve. A new target starts from the current value and takes the whole duration, so a
// panel hidden halfway through showing turns back where it stands. UI thread only.
class PanelAnimation : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kFrameMs = 16;

  PanelAnimation(kit::TimerScheduler& timers, double value, QObject* parent = nullptr);

  double value() const { return value_; }
  double target() const { return target_; }
  bool isRunning() const { return frames_.isActive(); }

  // Toward 1 when visible, else 0. Nothing when the value rests there already; a duration of
  // 0 or less jumps.
  void animateVisibility(bool visible, int durationMs);

  // Real frame timers on the real clock, for panels whose owner hands none.
  static kit::TimerScheduler& defaultTimers();

 signals:
  void valueChanged();

 private:
  void frame();
  void set(double value);

  kit::TimerScheduler& timers_;
  double value_;
  double from_;
  double target_;
  qint64 startedMs_ = 0;
  int durationMs_ = 0;
  kit::Timer frames_;
};

}  // namespace vellora::shell
