#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Date texts as cameras, containers and older preferences write them. Pure functions; any
// thread. Local wall-clock times are read in the process's time zone (TZ).

namespace vellora::library {

// An instant with the capture zone's offset from UTC in minutes, when the source gave one.
struct DatedInstant {
  QDateTime instant;  // UTC
  std::optional<int> offsetMin;
  bool operator==(const DatedInstant&) const = default;
};

// ISO 8601: a four-digit year, month and day (dashes optional); optionally "T" or a space and
// hours, optional minutes, optional seconds with an optional fraction after "." or ",";
// after a time optionally "Z" or a sign with two hour digits and optionally two minute digits
// (colon optional), which may follow a space. A text with a zone gives its instant in UTC;
// one without gives that wall-clock time in the local zone. A day past the end of its month
// carries into the next. None when the text is not of this form.
std::optional<QDateTime> tryParseDateTime(const QString& text);

// "+02:00", "-0530": minutes east of UTC; none for any other text, and for more than 840
// minutes either way.
std::optional<int> parseUtcOffset(const std::optional<QString>& text);

// An EXIF-style date ("2023:07:14 18:22:05", dashes or "T" also accepted, anything after the
// seconds ignored) with its separate offset text. With a usable offset the fields are read in
// that zone; without one they are a wall-clock time in the local zone (and no offset is
// given). None without a date, or for a year before 1900, month 1..12, day 1..31, hour 0..23,
// minute 0..59 or second 0..60 not holding. Day overflow and second 60 carry over.
std::optional<DatedInstant> parseDateTimeWithOffset(const std::optional<QString>& date,
                                                    const std::optional<QString>& offset);

// A container's creation date in ISO 8601 (see tryParseDateTime). With a zone it names its
// instant, and the offset is kept when the zone has hours and minutes; without a zone the
// wall-clock fields are read as UTC and there is no offset.
std::optional<DatedInstant> parseQuickTimeDate(const std::optional<QString>& text);

}  // namespace vellora::library
