#pragma once

#include <QString>

namespace vellora::host {

// The host keeps no log. With VELLORA_HOST_TRACE=1 (tests only) it writes its start-up
// steps to stderr, one per line, so a test can check their order.
void hostTrace(const QString& step);

}  // namespace vellora::host
