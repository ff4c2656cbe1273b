/*
 * Writes each step to stderr if the environment variable, read once at the first call, is 1.
 */
#include "host/host_trace.h"

#include <cstdio>

namespace vellora::host {

void hostTrace(const QString& step) {
  static const bool enabled = qEnvironmentVariableIntValue("VELLORA_HOST_TRACE") == 1;
  if (!enabled) return;
  std::fprintf(stderr, "trace: %s\n", step.toUtf8().constData());
  std::fflush(stderr);
}

}  // namespace vellora::host
