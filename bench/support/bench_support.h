#pragma once

// What every benchmark harness needs: an application whose data folder is a fresh temporary
// one (so the databases open new files), and a way to run a coroutine to its end.

#include "host/time_zone.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellora::bench {

// Runs `task` on a local event loop until it ends; rethrows its exception.
template <typename T>
T await(QCoro::Task<T>&& task) {
  QEventLoop loop;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  bool done = false;
  std::exception_ptr error;
  auto driver = [&](QCoro::Task<T> t) -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
      } else {
        result.emplace(co_await std::move(t));
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = driver(std::move(task));
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Runs the event loop until `done` holds, for at most `limitMs`. The thread sleeps between
// events and looks at `done` every millisecond: a loop that polled without sleeping would keep
// it on a CPU the whole time, and a stall probe counting the thread's CPU time would then
// charge every scheduling delay to the code under test.
inline void spinUntilDone(const std::function<bool()>& done, int limitMs = 120'000) {
  if (done()) return;
  QDeadlineTimer limit(limitMs);
  QEventLoop loop;
  QTimer look;
  look.setTimerType(Qt::PreciseTimer);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || limit.hasExpired()) loop.quit();
  });
  look.start(1);
  loop.exec();
}

// The wall-clock time `f` takes, in milliseconds.
template <typename F>
double msOf(F&& f) {
  QElapsedTimer t;
  t.start();
  f();
  return double(t.nsecsElapsed()) / 1e6;
}

// The application object of a harness. While `timeEvents` is set, it keeps the longest
// stretch of work that one event took on the main thread (a timer, a posted call, a
// coroutine resumed through the event loop), as CPU time of the thread, so that time spent
// waiting for a core on a busy machine does not count.
class TimedApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;

  bool timeEvents = false;
  double longestEventMs = 0;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!timeEvents || depth_ > 0 || QThread::currentThread() != thread()) {
      return QCoreApplication::notify(receiver, event);
    }
    ++depth_;
    const double start = threadCpuMs();
    const bool handled = QCoreApplication::notify(receiver, event);
    longestEventMs = std::max(longestEventMs, threadCpuMs() - start);
    --depth_;
    return handled;
  }

  static double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

 private:
  int depth_ = 0;
};

// The app's identity and a temporary XDG_DATA_HOME for the life of the harness.
class BenchApp {
 public:
  BenchApp(int& argc, char** argv) : app_(zoneLoaded(argc), argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Vellora"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("harlowick.com"));
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
  }
  // The app-data folder where the database files are made.
  static QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  }
  static TimedApplication& app() { return *static_cast<TimedApplication*>(qApp); }

 private:
  // As the app's process starts: the time zone set up before the application object.
  static int& zoneLoaded(int& argc) {
    host::keepSystemTimeZoneLoaded();
    return argc;
  }

  TimedApplication app_;
  QTemporaryDir home_;
};

}  // namespace vellora::bench
