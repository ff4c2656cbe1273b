#pragma once

#include <QString>

namespace vellora::shell {

// With VELLORA_APP_TRACE=1 (tests and benchmarks only) the start-up writes each step to
// stderr as "trace: app <step>", one line each, so a test can check their order.
void startTrace(const QString& step);

}  // namespace vellora::shell
