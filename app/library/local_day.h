#pragma once

#include <QDate>
#include <QtGlobal>

namespace vellora::library {

// The local calendar day of an instant (milliseconds since the epoch, in the system's time
// zone, as QDateTime::fromMSecsSinceEpoch reads it), as days since 1970-01-01. Any thread.
// Each thread looks the zone's offset up once per UTC day it meets, so a list of items
// numbers its days without a date-time per item.
qint64 localDayNumber(qint64 ms);

// Day numbers and calendar dates: 0 is 1970-01-01.
inline QDate dateOfDayNumber(qint64 day) {
  return QDate::fromJulianDay(day + 2440588);
}
inline qint64 dayNumberOfDate(QDate date) {
  return date.toJulianDay() - 2440588;
}

}  // namespace vellora::library
