#include "app/library/item_listing.h"

#include <QStringList>

namespace vellora::library {

namespace {

constexpr qint64 kDayMs = 86'400'000;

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

qint64 TakenTimes::takenMs(qint64 takenAtSecs, std::optional<qint64> tzOffsetMin) {
  if (!tzOffsetMin) return takenAtSecs * 1000;
  // The wall-clock fields there, counted as if they were UTC.
  const qint64 fieldsMs = takenAtSecs * 1000 + *tzOffsetMin * 60'000;
  const qint64 day = fieldsMs >= 0 ? fieldsMs / kDayMs : (fieldsMs - kDayMs + 1) / kDayMs;
  auto found = dayOffsetMs_.constFind(day);
  if (found == dayOffsetMs_.cend()) {
    const QDate date = QDate(1970, 1, 1).addDays(day);
    const QDateTime first(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime last(date, QTime(23, 59, 59, 999), Qt::LocalTime);
    std::optional<qint64> offset;
    if (first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc()) {
      offset = qint64(first.offsetFromUtc()) * 1000;
    }
    found = dayOffsetMs_.insert(day, offset);
  }
  if (*found) return fieldsMs - **found;
  return wallClockThere(takenAtSecs * 1000, *tzOffsetMin).toMSecsSinceEpoch();
}

bool isScreenshotName(std::string_view utf8Name) {
  // Every prefix opens with s, b or c, and no other letter lower-cases to one of them.
  if (utf8Name.empty()) return false;
  const char first = char(utf8Name[0] | 0x20);
  if (first != 's' && first != 'b' && first != 'c') return false;
  return isScreenshotName(QString::fromUtf8(utf8Name.data(), qsizetype(utf8Name.size())));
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
