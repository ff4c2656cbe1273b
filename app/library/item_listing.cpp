#include "app/library/item_listing.h"

#include <QStringList>

namespace vellora::library {

namespace {

// The wall-clock time at the place of capture, down to the millisecond, as a local date-time.
QDateTime wallClockThere(qint64 takenAtMs, qint64 tzOffsetMin) {
  const QDateTime there = QDateTime::fromMSecsSinceEpoch(takenAtMs + tzOffsetMin * 60'000, Qt::UTC);
  QDateTime local(there.date(), there.time(), Qt::LocalTime);
  if (local.isValid()) return local;
  // A wall-clock time that this computer's zone skips (when its clocks move forward) has no
  // local date-time, and an invalid one sorts nowhere: read with the offset from before the
  // skip, it shows as much later as the skip, as a clock set forward would.
  const qint64 before =
      QDateTime(there.date().addDays(-1), there.time(), Qt::LocalTime).offsetFromUtc();
  const QDateTime fields(there.date(), there.time(), Qt::UTC);
  return QDateTime::fromMSecsSinceEpoch(fields.toMSecsSinceEpoch() - before * 1000);
}

}  // namespace

QDateTime libraryTakenTime(const QDateTime& takenAt, std::optional<qint64> tzOffsetMin) {
  if (!tzOffsetMin) return takenAt.toLocalTime();
  return wallClockThere(takenAt.toMSecsSinceEpoch(), *tzOffsetMin);
}

QDateTime libraryTakenTime(qint64 takenAtSecs, std::optional<qint64> tzOffsetMin) {
  if (!tzOffsetMin) return QDateTime::fromSecsSinceEpoch(takenAtSecs);
  return wallClockThere(takenAtSecs * 1000, *tzOffsetMin);
}

bool isScreenshotName(const QString& name) {
  static const QStringList prefixes = {
      QStringLiteral("screenshot"),          QStringLiteral("screen shot"),
      QStringLiteral("captura de tela"),     QStringLiteral("captura de ecrã"),
      QStringLiteral("bildschirmfoto"),      QStringLiteral("capture d'écran"),
      QStringLiteral("captura de pantalla"),
  };
  const QString lower = name.toLower();
  for (const QString& prefix : prefixes) {
    if (lower.startsWith(prefix)) return true;
  }
  return false;
}

}  // namespace vellora::library
