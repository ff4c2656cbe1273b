#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <string_view>

// How a library row reads in the listing: its capture time and whether it is a screenshot.

namespace vellora::library {

// The capture time as the views show it. Without a zone offset, `takenAt` in local time;
// with one, the wall-clock time at the place of capture (UTC plus the offset), as a local
// date-time with the same fields, whatever the computer's zone.
QDateTime libraryTakenTime(const QDateTime& takenAt, std::optional<qint64> tzOffsetMin);
// The same from the stored whole seconds since the epoch.
QDateTime libraryTakenTime(qint64 takenAtSecs, std::optional<qint64> tzOffsetMin);
// The instant of that date-time in milliseconds, without making it. Keeps the local zone's
// offset of each day it met, so that a page of rows does not ask the zone database once a
// row; days on which the offset changes are worked out in full. Made for one read of rows
// (the zone may change while the app runs); one thread at a time.
class TakenTimes {
 public:
  qint64 takenMs(qint64 takenAtSecs, std::optional<qint64> tzOffsetMin);

 private:
  QHash<qint64, std::optional<qint64>> dayOffsetMs_;  // none: the offset changes that day
};

// Whether a file name opens like a screenshot's in one of the system languages, in any case.
bool isScreenshotName(const QString& name);
// The same for a UTF-8 name, without making a text of names that cannot be one.
bool isScreenshotName(std::string_view utf8Name);

}  // namespace vellora::library
