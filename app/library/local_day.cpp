#include "app/library/local_day.h"

#include <QDateTime>

#include <ctime>
#include <limits>

namespace vellora::library {

namespace {

constexpr qint64 kDaySeconds = 86400;
// Within these instants (1902 to 2037) the C library and QDateTime read the same zone
// rules; outside them the date-time answers.
constexpr qint64 kFastFrom = -2'100'000'000;
constexpr qint64 kFastUntil = 2'140'000'000;

qint64 floorDiv(qint64 a, qint64 b) {
  const qint64 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long offsetAt(qint64 seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

qint64 localDayNumber(qint64 ms) {
  const qint64 seconds = floorDiv(ms, 1000);
  if (seconds < kFastFrom || seconds >= kFastUntil) {
    return dayNumberOfDate(QDateTime::fromMSecsSinceEpoch(ms).date());
  }
  // A zone changes its offset at most once in a UTC day, so equal offsets at both ends hold
  // for the whole day.
  thread_local qint64 cachedDay = std::numeric_limits<qint64>::min();
  thread_local long cachedOffset = 0;
  const qint64 utcDay = floorDiv(seconds, kDaySeconds);
  long offset = 0;
  if (utcDay == cachedDay) {
    offset = cachedOffset;
  } else {
    const long first = offsetAt(utcDay * kDaySeconds);
    const long last = offsetAt(utcDay * kDaySeconds + kDaySeconds - 1);
    if (first == last) {
      cachedDay = utcDay;
      cachedOffset = first;
      offset = first;
    } else {
      offset = offsetAt(seconds);
    }
  }
  return floorDiv(seconds + offset, kDaySeconds);
}

}  // namespace vellora::library
