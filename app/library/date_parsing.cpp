/*
 * Turns date texts into instants in two stages: a regular expression splits the text into number
 * fields, then the fields become a UTC date-time that is shifted by an offset or read again in the
 * local zone. The ISO pattern serves tryParseDateTime and parseQuickTimeDate, while
 * parseDateTimeWithOffset has a looser one of its own. They all build on utcFromFields, so
 * overflow carries the same way. Between calls only the compiled patterns are kept.
 */
#include "app/library/date_parsing.h"

#include <QRegularExpression>

namespace vellora::library {
namespace {

// The fields of an ISO 8601 text, before any zone is applied.
struct IsoFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  bool hasZone = false;
  int zoneSeconds = 0;  // east of UTC; 0 for "Z"
};

// Calendar fields read as UTC, with overflow of day, hour, minute and second carried the way
// calendar arithmetic does. Month must already be 1..12.
QDateTime utcFromFields(int year, int month, int day, int hour, int minute, int second, int msec) {
  // Counting from the first of the month lets a day the month lacks carry over: 31 February 2023
  // is 1 February plus 30 days, so 3 March. Year 0 does not exist for QDate and yields an invalid
  // result.
  const QDate first(year, month, 1);
  if (!first.isValid()) return {};
  QDateTime out(first, QTime(0, 0), Qt::UTC);
  out = out.addDays(day - 1);
  return out.addMSecs((qint64(hour) * 3600 + qint64(minute) * 60 + second) * 1000 + msec);
}

// The same wall-clock fields in the local zone. A time that falls into a daylight-saving gap
// is moved forward by the gap rather than lost.
QDateTime localFromFields(int year, int month, int day, int hour, int minute, int second,
                          int msec) {
  // Carrying comes first because QTime refuses a second of 60 and QDate a 31 February.
  const QDateTime normalised = utcFromFields(year, month, day, hour, minute, second, msec);
  if (!normalised.isValid()) return {};
  QDateTime local(normalised.date(), normalised.time(), Qt::LocalTime);
  if (!local.isValid()) {
    local = QDateTime(normalised.date(), normalised.time().addSecs(3600), Qt::LocalTime);
  }
  return local.isValid() ? local.toUTC() : QDateTime();
}

std::optional<IsoFields> parseIso(const QString& text) {
  // The zone group sits inside the time group, so a date alone followed by "Z" does not match.
  // Group 8 is the whole zone; 9 to 11 are its sign, hours and minutes and stay empty for "Z".
  static const QRegularExpression re(
      QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})"
                     "(?:[T ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
                     "( ?[zZ]| ?([-+])(\\d{2})(?::?(\\d{2}))?)?)?$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  IsoFields f;
  f.year = m.captured(1).toInt();
  f.month = m.captured(2).toInt();
  f.day = m.captured(3).toInt();
  f.hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  f.minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  f.second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  if (!m.captured(7).isEmpty()) {
    // Milliseconds: the first three digits of the fraction, the rest dropped.
    f.msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  }
  // Day 31 passes for every month, since utcFromFields carries it. Second 60 is refused here,
  // unlike in parseDateTimeWithOffset.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 59) {
    return std::nullopt;
  }
  if (!m.captured(8).isEmpty()) {
    f.hasZone = true;
    if (!m.captured(9).isEmpty()) {
      const int hours = m.captured(10).toInt();
      const int minutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
      f.zoneSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == u"-" ? -1 : 1);
    }
  }
  return f;
}

QDateTime utcWallClock(const IsoFields& f) {
  return utcFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second, f.msec);
}

}  // namespace

std::optional<QDateTime> tryParseDateTime(const QString& text) {
  const std::optional<IsoFields> f = parseIso(text);
  if (!f) return std::nullopt;
  // The zone is subtracted to reach UTC: 18:22 at "+02:00" is 18:22 less 7200 seconds, 16:22 UTC.
  QDateTime out = f->hasZone ? utcWallClock(*f).addSecs(-f->zoneSeconds)
                             : localFromFields(f->year, f->month, f->day, f->hour, f->minute,
                                               f->second, f->msec)
                                   .toLocalTime();
  if (!out.isValid()) return std::nullopt;
  return out;
}

std::optional<int> parseUtcOffset(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const QRegularExpression re(QStringLiteral("^([+-])(\\d{2}):?(\\d{2})$"));
  const QRegularExpressionMatch m = re.match(text->trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int minutes = m.captured(2).toInt() * 60 + m.captured(3).toInt();
  // 840 minutes are 14 hours, so "+14:00" passes and "+14:01" does not.
  if (minutes > 840) return std::nullopt;
  return m.captured(1) == u"-" ? -minutes : minutes;
}

std::optional<DatedInstant> parseDateTimeWithOffset(const std::optional<QString>& date,
                                                    const std::optional<QString>& offset) {
  if (!date) return std::nullopt;
  // The pattern has no end anchor, so a zone written after the seconds is ignored; only the
  // separate offset text counts.
  static const QRegularExpression re(
      QStringLiteral("^(\\d{4})[:\\-](\\d{2})[:\\-](\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})"));
  const QRegularExpressionMatch m = re.match(date->trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int year = m.captured(1).toInt(), month = m.captured(2).toInt(),
            day = m.captured(3).toInt(), hour = m.captured(4).toInt(),
            minute = m.captured(5).toInt(), second = m.captured(6).toInt();
  // Second 60 is let through and carries: 23:59:60 becomes midnight of the next day.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  const std::optional<int> offsetMin = parseUtcOffset(offset);
  // An offset that is missing or unreadable does not reject the date; it falls through to the
  // local reading below.
  if (offsetMin) {
    const QDateTime wall = utcFromFields(year, month, day, hour, minute, second, 0);
    if (!wall.isValid()) return std::nullopt;
    return DatedInstant{wall.addSecs(-qint64(*offsetMin) * 60), offsetMin};
  }
  const QDateTime local = localFromFields(year, month, day, hour, minute, second, 0);
  if (!local.isValid()) return std::nullopt;
  return DatedInstant{local, std::nullopt};
}

std::optional<DatedInstant> parseQuickTimeDate(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  const std::optional<IsoFields> f = parseIso(trimmed);
  if (!f) return std::nullopt;
  const QDateTime wall = utcWallClock(*f);
  if (!wall.isValid()) return std::nullopt;
  // Unlike tryParseDateTime, a text without a zone never passes through the local zone here.
  if (!f->hasZone) return DatedInstant{wall, std::nullopt};

  // The offset is only read from a zone the text really carries: a date alone such as
  // "2023-0714" ends in digits that look like one.
  std::optional<int> offsetMin;
  // Four digits are required, so "+02" or "Z" still shifts the instant through zoneSeconds but
  // leaves the offset empty.
  static const QRegularExpression tail(QStringLiteral("([+-])(\\d{2}):?(\\d{2})$"));
  const QRegularExpressionMatch m = tail.match(trimmed);
  if (m.hasMatch()) {
    offsetMin = parseUtcOffset(m.captured(1) + m.captured(2) + u':' + m.captured(3));
  }
  return DatedInstant{wall.addSecs(-f->zoneSeconds), offsetMin};
}

}  // namespace vellora::library
