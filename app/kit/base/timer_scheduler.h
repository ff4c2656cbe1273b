#pragma once

#include "app/core/clock.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace vellora::kit {

namespace detail {
struct TimerState;
}

// A scheduled callback. Move-only; destroying the handle (or assigning another one to it)
// cancels the timer, so a debounce is `timer_ = scheduler.singleShot(500, flush);`.
class Timer {
 public:
  Timer() = default;
  explicit Timer(std::shared_ptr<detail::TimerState> state);
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  // Stops the timer; its callback will not run (again). Safe to call from the callback.
  void cancel();
  // True until a single-shot timer has fired or any timer was cancelled.
  bool isActive() const;

 private:
  std::shared_ptr<detail::TimerState> state_;
};

// Runs callbacks after a delay or periodically, on the thread that scheduled them, measured
// on its clock's monotonic time. Services take a scheduler instead of making QTimers so that
// tests can drive time (ManualTimerScheduler). Not thread-safe: use it from one thread.
class TimerScheduler {
 public:
  virtual ~TimerScheduler() = default;

  // The clock whose time the delays are measured in.
  virtual const core::Clock& clock() const = 0;

  // Calls onFire once, delayMs from now (a delay below 0 counts as 0).
  [[nodiscard]] virtual Timer singleShot(qint64 delayMs, std::function<void()> onFire) = 0;

  // Calls onFire every intervalMs (at least 1 ms) until the handle cancels it.
  [[nodiscard]] virtual Timer periodic(qint64 intervalMs, std::function<void()> onFire) = 0;
};

// Real timers (QTimer) on the calling thread's event loop; delays are measured by Qt's
// monotonic timers, `clock()` is what callers read the time from.
class QtTimerScheduler final : public TimerScheduler {
 public:
  explicit QtTimerScheduler(const core::Clock& clock = core::RealClock::instance());

  const core::Clock& clock() const override { return clock_; }
  Timer singleShot(qint64 delayMs, std::function<void()> onFire) override;
  Timer periodic(qint64 intervalMs, std::function<void()> onFire) override;

 private:
  Timer start(qint64 intervalMs, bool repeat, std::function<void()> onFire);

  const core::Clock& clock_;
};

// Timers that fire only when a test moves time on with advanceMs(); the clock moves to each
// timer's due time before its callback runs, so the callback reads the time it was due at.
// Timers due at the same moment fire in the order they were scheduled.
class ManualTimerScheduler final : public TimerScheduler {
 public:
  explicit ManualTimerScheduler(core::ManualClock& clock);
  ~ManualTimerScheduler() override;

  const core::Clock& clock() const override { return clock_; }
  Timer singleShot(qint64 delayMs, std::function<void()> onFire) override;
  Timer periodic(qint64 intervalMs, std::function<void()> onFire) override;

  // Moves the clock on by ms, firing every timer that falls due on the way (timers that
  // callbacks schedule included).
  void advanceMs(qint64 ms);
  // How many timers are still waiting.
  int pendingCount() const;
  // Milliseconds until the next timer is due, or -1 when none waits.
  qint64 msUntilNext() const;

 private:
  struct Entry {
    std::shared_ptr<detail::TimerState> state;
    qint64 dueMs;
    qint64 sequence;
    qint64 intervalMs;  // 0 for a single shot
  };
  Timer add(qint64 delayMs, qint64 intervalMs, std::function<void()> onFire);
  void dropCancelled();

  core::ManualClock& clock_;
  std::vector<Entry> entries_;
  qint64 nextSequence_ = 0;
};

}  // namespace vellora::kit
