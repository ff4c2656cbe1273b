#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <time.h>

#include <algorithm>

namespace vellora::testing {

// Watches the thread it is made on (the UI thread) while work runs on its event loop: a 10 ms
// timer notes how late each tick comes.
//
// What counts as a stall is the thread's own work: of each tick's lateness, only the part the
// thread spent on a CPU (its CPU-time clock) is the thread's doing. On a loaded machine a
// tick also comes late because the thread waited for a CPU, or slept in the kernel on
// something it did not ask for (memory reclaim throttles any allocating thread for up to
// 100 ms); those waits are not the code under test and are left out, so the figure holds on
// a busy 2-core machine. Blocking file calls made on the thread still show: an unlink or a
// stat costs the calling thread tens of microseconds of CPU each, and a loop of thousands of
// them runs in one stretch. The wall-clock lateness is kept beside it for messages.
// Read the figures after stop().
class UiStallProbe {
 public:
  static constexpr int kIntervalMs = 10;

  UiStallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    clock_.start();
    lastNs_ = clock_.nsecsElapsed();
    lastCpuNs_ = threadCpuNs();
    timer_.start();
  }

  // Ends the watch; a thread busy until now counts up to this moment.
  void stop() {
    if (!timer_.isActive()) return;
    tick();
    timer_.stop();
  }

  // The longest stretch of a late tick that the thread spent working, in milliseconds.
  double longestStallMs() const { return longestOwnNs_ / 1e6; }
  // The longest lateness of a tick on the wall clock, whatever held the thread.
  double longestWallStallMs() const { return longestWallNs_ / 1e6; }
  int ticks() const { return ticks_; }

 private:
  static qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }

  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    const qint64 cpu = threadCpuNs();
    const qint64 late = std::max<qint64>(0, now - lastNs_ - qint64(kIntervalMs) * 1'000'000);
    longestWallNs_ = std::max(longestWallNs_, late);
    longestOwnNs_ = std::max(longestOwnNs_, std::min(late, cpu - lastCpuNs_));
    lastNs_ = now;
    lastCpuNs_ = cpu;
    ++ticks_;
  }

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;
  qint64 lastCpuNs_ = 0;
  qint64 longestOwnNs_ = 0;
  qint64 longestWallNs_ = 0;
  int ticks_ = 0;
};

}  // namespace vellora::testing
