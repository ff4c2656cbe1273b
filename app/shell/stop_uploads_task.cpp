/*
 * Holds back the window's close while a running upload is asked to stop, for a bounded time. An
 * overrun is turned into an exception, so that it and a failing stop end in the same log line
 * before the close goes ahead.
 */
#include "app/shell/stop_uploads_task.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/bounded_calls.h"

using namespace Qt::StringLiterals;

namespace vellora::shell {

QCoro::Task<bool> stopUploadsBeforeClose(std::function<bool()> uploadRunning,
                                         std::function<QCoro::Task<>()> stopAndAwaitCycle,
                                         qint64 boundMs) {
  if (!uploadRunning || !uploadRunning()) co_return true;
  std::exception_ptr error;
  try {
    // The bounded call outlives this wait when the cycle overruns; it holds the stop alone.
    auto bound = std::make_shared<library::BoundedCalls>(boundMs);
    // The captured bound keeps the BoundedCalls object alive with the lambda, and the inner
    // coroutine takes stop as a parameter so that its frame owns a copy.
    auto stopping = bound->run(u"stop"_s, [stop = std::move(stopAndAwaitCycle), bound]() {
      return [](std::function<QCoro::Task<>()> stop) -> QCoro::Task<bool> {
        auto stopped = stop();
        co_await std::move(stopped);
        co_return true;
      }(stop);
    });
    const std::optional<bool> ended = co_await std::move(stopping);
    if (!ended) throw UploadStopTimeout("the running backup cycle did not end in time");
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    core::logLine(u"backup", u"o envio não parou a tempo: "_s + core::errorTypeName(error));
  }
  co_return true;
}

}  // namespace vellora::shell
