// The UI stall probe counts what held the loop: one stretch per pass of the loop between two
// waits, the thread's own CPU time in it; never the loop's waits, nor other threads' work.

#include "tests/support/ui_stall_probe.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

using vellora::testing::UiStallProbe;

namespace {

qint64 cpuNsOfThisThread() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Keeps this thread on a CPU for `ms` of its own CPU time.
void burnCpu(int ms) {
  const qint64 until = cpuNsOfThisThread() + qint64(ms) * 1'000'000;
  volatile unsigned sink = 0;
  while (cpuNsOfThisThread() < until) sink = sink + 1;
}

// Runs `start` on a fresh loop and lets it run until `quit` is called.
void runLoop(const std::function<void(const std::function<void()>& quit)>& start) {
  QEventLoop loop;
  const std::function<void()> quit = [&loop] { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
  QTimer::singleShot(0, &loop, [&] { start(quit); });
  loop.exec();
}

TEST(UiStallProbe, KeepsTheOwnWorkOfTheLongestPassOfTheLoop) {
  struct Case {
    const char* name;
    std::function<void(const std::function<void()>&)> work;
    double atLeastMs;
    double belowMs;
  };
  const std::vector<Case> cases = {
      {"one long event",
       [](const std::function<void()>& quit) {
         burnCpu(30);
         quit();
       },
       30, 1000},
      {"two events handed out in one pass",
       [](const std::function<void()>& quit) {
         QMetaObject::invokeMethod(
             qApp, [] { burnCpu(20); }, Qt::QueuedConnection);
         QMetaObject::invokeMethod(
             qApp,
             [quit] {
               burnCpu(20);
               quit();
             },
             Qt::QueuedConnection);
       },
       40, 1000},
      {"two events with a wait between them",
       [](const std::function<void()>& quit) {
         burnCpu(20);
         QTimer::singleShot(60, qApp, [quit] {
           burnCpu(20);
           quit();
         });
       },
       20, 35},
      {"another thread's work while the loop waits",
       [](const std::function<void()>& quit) {
         QThread* worker = QThread::create([] { burnCpu(80); });
         QObject::connect(worker, &QThread::finished, qApp, [worker, quit] {
           worker->deleteLater();
           quit();
         });
         worker->start();
       },
       0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiStallProbe probe;
    runLoop(c.work);
    probe.stop();
    EXPECT_GE(probe.longestStallMs(), c.atLeastMs);
    EXPECT_LT(probe.longestStallMs(), c.belowMs);
    EXPECT_GE(probe.longestWallStallMs(), probe.longestStallMs() * 0.99);
  }
}

}  // namespace
