#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <time.h>

#include <algorithm>

namespace vellora::testing {

// Watches the thread it is made on (the UI thread) while work runs on its event loop, and
// keeps its longest stretch: from the first event the loop hands out after it woke up to the
// moment it is about to wait again. That is how long a key press or a paint that arrived
// meanwhile waited behind the thread's work, whatever the work was made of (one long event,
// or many short ones dispatched in one pass). Work done outside any event loop between two
// of them (a benchmark's own set-up) counts with the stretch it follows.
//
// Two figures per stretch: its wall-clock length, and the thread's own CPU time in it. On a
// loaded machine the wall clock also counts time the thread waited for a CPU or slept in the
// kernel on something it did not ask for (memory reclaim throttles any allocating thread for
// up to 100 ms); the CPU figure leaves those out, so it holds on a busy 2-core machine.
// Blocking file calls made on the thread still show in both: an unlink or a stat costs the
// calling thread tens of microseconds of CPU each, and a loop of thousands of them runs in
// one stretch. Work of other threads never counts: a stretch only begins when this thread's
// loop delivers an event. Read the figures after stop().
class UiStallProbe final : public QObject {
 public:
  UiStallProbe() {
    clock_.start();
    QCoreApplication::instance()->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                       [this] { endStretch(); });
    }
  }
  ~UiStallProbe() override { stop(); }

  // Ends the watch; a stretch still running counts up to this moment.
  void stop() {
    if (stopped_) return;
    endStretch();
    stopped_ = true;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

  // The thread's own CPU time in its longest-working stretch, in milliseconds.
  double longestStallMs() const { return longestOwnNs_ / 1e6; }
  // The longest stretch on the wall clock, whatever held the thread.
  double longestWallStallMs() const { return longestWallNs_ / 1e6; }
  int stretches() const { return stretches_; }

  bool eventFilter(QObject*, QEvent*) override {
    if (!stopped_ && !open_ && QThread::currentThread() == thread()) {
      open_ = true;
      startNs_ = clock_.nsecsElapsed();
      startCpuNs_ = threadCpuNs();
    }
    return false;
  }

 private:
  static qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }

  void endStretch() {
    if (stopped_ || !open_) return;
    open_ = false;
    longestWallNs_ = std::max(longestWallNs_, clock_.nsecsElapsed() - startNs_);
    longestOwnNs_ = std::max(longestOwnNs_, threadCpuNs() - startCpuNs_);
    ++stretches_;
  }

  QElapsedTimer clock_;
  bool open_ = false;
  bool stopped_ = false;
  qint64 startNs_ = 0;
  qint64 startCpuNs_ = 0;
  qint64 longestOwnNs_ = 0;
  qint64 longestWallNs_ = 0;
  int stretches_ = 0;
};

}  // namespace vellora::testing
