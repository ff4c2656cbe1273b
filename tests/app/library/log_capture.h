#pragma once

#include "app/core/log.h"

#include <QStringList>

namespace vellora::testing {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = core::setLogSink([this](const QString& line) { lines << line; });
  }
  ~LogCapture() { core::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines;

 private:
  core::LogSink previous_;
};

}  // namespace vellora::testing
