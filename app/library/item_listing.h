#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How a library row reads in the listing: its capture time and whether it is a screenshot.

namespace vellora::library {

// The capture time as the views show it. Without a zone offset, `takenAt` in local time;
// with one, the wall-clock time at the place of capture (UTC plus the offset), as a local
// date-time with the same fields, whatever the computer's zone.
QDateTime libraryTakenTime(const QDateTime& takenAt, std::optional<qint64> tzOffsetMin);
// The same from the stored whole seconds since the epoch.
QDateTime libraryTakenTime(qint64 takenAtSecs, std::optional<qint64> tzOffsetMin);

// Whether a file name opens like a screenshot's in one of the system languages, in any case.
bool isScreenshotName(const QString& name);

}  // namespace vellora::library
