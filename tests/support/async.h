#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace vellora::testing {

namespace detail {
template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                    bool& done, QEventLoop& loop) {
  try {
    result.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done,
                               QEventLoop& loop) {
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
}  // namespace detail

// Runs a task to completion on a nested event loop; answers its result or rethrows.
template <typename T>
T await(QCoro::Task<T>&& task) {
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto driver = detail::drive<T>(std::move(task), result, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void await(QCoro::Task<>&& task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  auto driver = detail::driveVoid(std::move(task), error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

// Processes events until `done` holds or `timeoutMs` passes; answers whether it held.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Processes pending events (queued calls, zero timers) for a moment.
void spin(int ms = 0);

}  // namespace vellora::testing
