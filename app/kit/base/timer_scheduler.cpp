/*
 * Runs callbacks after a delay, either on QTimers or on a clock that is moved by hand. A Timer
 * handle and its scheduler meet in a shared TimerState: stopping it drops the callback and marks
 * the timer inactive for both sides. The QTimer connection holds that state weakly, so the handle
 * keeps it alive, while the manual scheduler's entries own it as well until they are swept. In
 * both schedulers a single shot is stopped before its callback runs, so the callback sees an
 * inactive timer and may schedule a new one.
 */
#include "app/kit/base/timer_scheduler.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vellora::kit {

namespace detail {

struct TimerState {
  bool active = true;
  std::function<void()> onFire;
  // Lets the scheduler let go of what it holds for this timer (the QTimer).
  std::function<void()> release;

  void stop() {
    // `release` is emptied before it is called, so a second stop() does not run it again.
    active = false;
    onFire = {};
    if (auto r = std::exchange(release, {})) r();
  }

  // Runs the callback from a copy: the callback may cancel its own timer, which drops onFire.
  void fire() {
    auto callback = onFire;
    if (callback) callback();
  }
};

}  // namespace detail

Timer::Timer(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}

Timer::Timer(Timer&& other) noexcept : state_(std::exchange(other.state_, {})) {}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    // In `timer_ = scheduler.singleShot(...)` the new timer is already scheduled when the old one
    // is cancelled here. The self-assignment check keeps a timer from cancelling itself.
    cancel();
    state_ = std::exchange(other.state_, {});
  }
  return *this;
}

Timer::~Timer() {
  cancel();
}

void Timer::cancel() {
  // The local pointer keeps the state alive until stop() returns, even though the handle is
  // already empty.
  if (auto state = std::exchange(state_, {})) state->stop();
}

bool Timer::isActive() const {
  return state_ && state_->active;
}

// Real timers.

QtTimerScheduler::QtTimerScheduler(const core::Clock& clock) : clock_(clock) {}

Timer QtTimerScheduler::singleShot(qint64 delayMs, std::function<void()> onFire) {
  return start(std::max<qint64>(delayMs, 0), false, std::move(onFire));
}

Timer QtTimerScheduler::periodic(qint64 intervalMs, std::function<void()> onFire) {
  // A repeating QTimer with interval 0 would fire on every pass of the event loop, so 0 becomes 1.
  return start(std::max<qint64>(intervalMs, 1), true, std::move(onFire));
}

Timer QtTimerScheduler::start(qint64 intervalMs, bool repeat, std::function<void()> onFire) {
  auto state = std::make_shared<detail::TimerState>();
  state->onFire = std::move(onFire);
  auto* timer = new QTimer();  // lives on the calling thread, deleted when released
  timer->setTimerType(Qt::PreciseTimer);
  timer->setSingleShot(!repeat);
  timer->setInterval(std::chrono::milliseconds(intervalMs));
  // stop() may run inside this QTimer's own timeout, hence deleteLater() and not delete. The
  // QPointer covers a QTimer that is already gone.
  state->release = [timer = QPointer<QTimer>(timer)] {
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
  };
  std::weak_ptr<detail::TimerState> weak = state;
  QObject::connect(timer, &QTimer::timeout, timer, [weak, repeat] {
    auto state = weak.lock();
    if (!state || !state->active) return;
    if (repeat) {
      state->fire();
      return;
    }
    // Taken out first because stop() clears onFire.
    auto callback = std::move(state->onFire);
    state->stop();
    if (callback) callback();
  });
  timer->start();
  return Timer(std::move(state));
}

// Manual timers.

ManualTimerScheduler::ManualTimerScheduler(core::ManualClock& clock) : clock_(clock) {}

ManualTimerScheduler::~ManualTimerScheduler() {
  // Handles may outlive the scheduler; they then report inactive.
  for (auto& entry : entries_) entry.state->stop();
}

Timer ManualTimerScheduler::singleShot(qint64 delayMs, std::function<void()> onFire) {
  return add(std::max<qint64>(delayMs, 0), 0, std::move(onFire));
}

Timer ManualTimerScheduler::periodic(qint64 intervalMs, std::function<void()> onFire) {
  const qint64 interval = std::max<qint64>(intervalMs, 1);
  return add(interval, interval, std::move(onFire));
}

Timer ManualTimerScheduler::add(qint64 delayMs, qint64 intervalMs, std::function<void()> onFire) {
  auto state = std::make_shared<detail::TimerState>();
  state->onFire = std::move(onFire);
  entries_.push_back(Entry{state, clock_.monotonicMs() + delayMs, nextSequence_++, intervalMs});
  return Timer(std::move(state));
}

void ManualTimerScheduler::dropCancelled() {
  // Cancelling only marks the state, so cancelled entries stay in the list until the next
  // advanceMs().
  std::erase_if(entries_, [](const Entry& e) { return !e.state->active; });
}

// With a 100 ms periodic timer started at 0, advanceMs(250) fires at 100 and 200, then leaves the
// clock at 250 and the next due time at 300.
void ManualTimerScheduler::advanceMs(qint64 ms) {
  const qint64 target = clock_.monotonicMs() + std::max<qint64>(ms, 0);
  for (;;) {
    // The search starts afresh each turn, since a callback may have added or cancelled timers.
    dropCancelled();
    auto next =
        std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
          return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.sequence < b.sequence;
        });
    if (next == entries_.end() || next->dueMs > target) break;
    if (next->dueMs > clock_.monotonicMs()) clock_.advanceMs(next->dueMs - clock_.monotonicMs());
    // A callback that schedules a timer can reallocate entries_ and invalidate `next`, so the
    // state is copied and the entry updated before the callback runs.
    const auto state = next->state;
    if (next->intervalMs > 0) {
      // Counted from the due time, so the period does not drift. The new sequence number puts it
      // behind timers already waiting for the same moment.
      next->dueMs += next->intervalMs;
      next->sequence = nextSequence_++;
      state->fire();
    } else {
      auto callback = std::move(state->onFire);
      state->stop();
      if (callback) callback();
    }
  }
  if (target > clock_.monotonicMs()) clock_.advanceMs(target - clock_.monotonicMs());
}

int ManualTimerScheduler::pendingCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const Entry& e) { return e.state->active; }));
}

qint64 ManualTimerScheduler::msUntilNext() const {
  qint64 best = -1;
  for (const auto& e : entries_) {
    if (!e.state->active) continue;
    // An overdue timer counts as 0, which keeps -1 free to mean that none waits.
    const qint64 in = std::max<qint64>(e.dueMs - clock_.monotonicMs(), 0);
    if (best < 0 || in < best) best = in;
  }
  return best;
}

}  // namespace vellora::kit
