#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace vellora::core {

// Writes one log line "area: message" (areas are the app's own, e.g. "biblioteca").
// Never pass a secret, a token or a signed URL.
void logLine(QStringView area, const QString& message);

// Replaces where log lines go (tests capture them); an empty sink restores stderr.
// Returns the previous sink.
using LogSink = std::function<void(const QString& line)>;
LogSink setLogSink(LogSink sink);

}  // namespace vellora::core
