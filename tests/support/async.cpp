/*
 * Runs the calling thread's Qt events until a condition or a deadline ends the wait.
 */
#include "tests/support/async.h"

#include <QThread>

namespace vellora::testing {

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

void spin(int ms) {
  QDeadlineTimer deadline(ms);
  // The body runs first, so spin(0) still makes one pass over pending events.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } while (!deadline.hasExpired());
}

}  // namespace vellora::testing
