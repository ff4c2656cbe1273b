#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace vellora::shell {

// The backup's running cycle did not end within the time the window gives it before closing.
class UploadStopTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The before-close task of the backup: while an upload runs, asks the backup side to stop and
// waits at most `boundMs` for its running cycle to end. A stop that fails or overruns is
// logged ("backup: o envio não parou a tempo: …"); the window closes anyway, so the answer is
// always true. `stopAndAwaitCycle` asks for the stop and completes when the cycle has ended;
// it may run on after the wait gave up. UI thread.
QCoro::Task<bool> stopUploadsBeforeClose(std::function<bool()> uploadRunning,
                                         std::function<QCoro::Task<>()> stopAndAwaitCycle,
                                         qint64 boundMs = 5000);

}  // namespace vellora::shell
