/*
 * Joins an area and a message into one line and hands it to the installed sink, or to stderr when
 * there is none; one mutex guards both the sink and its use.
 */
#include "app/core/log.h"

#include <QMutex>

#include <cstdio>

namespace vellora::core {
namespace {

QMutex& sinkMutex() {
  static QMutex mutex;
  return mutex;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void logLine(QStringView area, const QString& message) {
  // One event per line: newlines inside a message would split it.
  QString line = area.toString() + QStringLiteral(": ") + message;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QMutexLocker lock(&sinkMutex());
  if (currentSink()) {
    // The sink runs under the lock, so it must not call logLine or setLogSink: QMutex is not
    // recursive.
    currentSink()(line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  std::fprintf(stderr, "%s\n", bytes.constData());
  std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
  QMutexLocker lock(&sinkMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace vellora::core
