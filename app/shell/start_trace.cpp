/*
 * Writes start-up steps to stderr behind a switch that is read once, at the first call.
 */
#include "app/shell/start_trace.h"

#include <cstdio>

namespace vellora::shell {

void startTrace(const QString& step) {
  static const bool enabled = qEnvironmentVariableIntValue("VELLORA_APP_TRACE") == 1;
  if (!enabled) return;
  std::fprintf(stderr, "trace: app %s\n", step.toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace vellora::shell
