#include "host/time_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace {

using vellora::host::keepSystemTimeZoneLoaded;

void setZone(const std::optional<QByteArray>& value) {
  if (value) {
    qputenv("TZ", *value);
  } else {
    qunsetenv("TZ");
  }
}

// The local wall time and offset of a winter and a summer instant.
std::vector<std::pair<QString, int>> localTimes() {
  std::vector<std::pair<QString, int>> times;
  for (const qint64 seconds : {qint64{1704067200}, qint64{1720000000}}) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    times.emplace_back(local.toString(Qt::ISODate), local.offsetFromUtc());
  }
  return times;
}

// The system's zone is named by the file the C library reads anyway; a zone the user chose,
// even the empty one (UTC), stays.
TEST(TimeZoneTest, SystemZoneIsNamedOnlyWhenNoneIsSet) {
  const std::optional<QByteArray> before =
      qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
  struct Case {
    const char* name;
    std::optional<QByteArray> given;
    QByteArray expected;
  };
  const std::vector<Case> cases{
      {"unset", std::nullopt, ":/etc/localtime"},
      {"a named zone", "Europe/Lisbon", "Europe/Lisbon"},
      {"empty, which means UTC", "", ""},
  };
  for (const Case& c : cases) {
    setZone(c.given);
    keepSystemTimeZoneLoaded();
    EXPECT_TRUE(qEnvironmentVariableIsSet("TZ")) << c.name;
    EXPECT_EQ(qgetenv("TZ"), c.expected) << c.name;
  }
  setZone(before);
}

// Local times read with the zone named are the ones read without it.
TEST(TimeZoneTest, LocalTimesDoNotChange) {
  const std::optional<QByteArray> before =
      qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
  qunsetenv("TZ");
  const auto unnamed = localTimes();
  const QByteArray unnamedId = QTimeZone::systemTimeZoneId();
  keepSystemTimeZoneLoaded();
  EXPECT_EQ(localTimes(), unnamed);
  EXPECT_EQ(QTimeZone::systemTimeZoneId(), unnamedId);
  setZone(before);
}

}  // namespace
