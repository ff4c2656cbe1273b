#include "app/library/media_probe.h"

#include "app/library/date_parsing.h"

#include <cmath>

namespace vellora::library {
namespace {

// The range of instants the index can hold: ±100,000,000 days around the epoch.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;

std::optional<QString> readText(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  QString text = value.toString();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// An integer as it is; a real number rounded half away from zero; anything else (or a real
// that no 64-bit integer holds) is absent.
std::optional<qint64> readNumber(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
      return value.toLongLong();
    case QMetaType::Double: {
      const double rounded = std::round(value.toDouble());
      if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
      return static_cast<qint64>(rounded);
    }
    default:
      return std::nullopt;
  }
}

QString fieldText(const std::optional<qint64>& value) {
  return value ? QString::number(*value) : QStringLiteral("null");
}

}  // namespace

MediaProbe MediaProbe::fromMap(const QVariantMap& map) {
  MediaProbe probe;
  std::optional<DatedInstant> dated = parseDateTimeWithOffset(
      readText(map, QStringLiteral("dateTime")), readText(map, QStringLiteral("offset")));
  if (!dated) dated = parseQuickTimeDate(readText(map, QStringLiteral("quickTimeDate")));
  if (!dated) {
    // A creation time beyond what a date can hold leaves this file without a capture time; it
    // must not fail the other files probed with it.
    const std::optional<qint64> ms = readNumber(map, QStringLiteral("creationMs"));
    if (ms && *ms > 0 && *ms <= kMaxEpochMs) {
      dated = DatedInstant{QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC), std::nullopt};
    }
  }
  if (dated) {
    probe.takenAt = dated->instant.toUTC();
    probe.tzOffsetMin = dated->offsetMin;
  }
  const std::optional<qint64> orientation = readNumber(map, QStringLiteral("orientation"));
  if (orientation && *orientation >= 1 && *orientation <= 8) {
    probe.orientation = static_cast<int>(*orientation);
  }
  probe.width = readNumber(map, QStringLiteral("width"));
  probe.height = readNumber(map, QStringLiteral("height"));
  probe.durationMs = readNumber(map, QStringLiteral("durationMs"));
  probe.contentId = readText(map, QStringLiteral("contentId"));
  return probe;
}

QString MediaProbe::toString() const {
  const QString taken = takenAt
                            ? takenAt->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                                  QStringLiteral("Z")
                            : QStringLiteral("null");
  const QString tz = tzOffsetMin ? QString::number(*tzOffsetMin) : QStringLiteral("null");
  const QString o = orientation ? QString::number(*orientation) : QStringLiteral("null");
  return QStringLiteral("MediaProbe(%1, tz: %2, %3x%4, o: %5, d: %6)")
      .arg(taken, tz, fieldText(width), fieldText(height), o, fieldText(durationMs));
}

}  // namespace vellora::library
