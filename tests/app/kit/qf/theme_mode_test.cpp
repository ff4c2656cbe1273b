/*
 * Tests how a theme mode setting becomes light or dark, and when a scheduled theme changes over.
 * The clock is always a ManualClock, so no result depends on the time of the run. Resolution and
 * the next boundary are checked as plain functions of a time; ScheduledThemeSwitch is then driven
 * through a ManualTimerScheduler that shares the clock with the test. Light runs from 08:00 up to
 * 18:00, and dark covers the rest.
 */
#include "app/kit/qf/theme_mode.h"
#include "app/core/clock.h"
#include "app/kit/qf/scheduled_theme.h"

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Builds a date-time in the machine's local zone, the zone in which the schedule's hours are
// meant.
QDateTime local(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

struct ScheduleCase {
  QDateTime now;
  ToolkitThemeMode mode;
  QDateTime next;
};

TEST(ThemeModeTest, ScheduledModeSwitchesAtEightAndEighteen) {
  // Each boundary appears as the minute before and the minute itself: 07:59 is still dark, 08:00
  // is already light. After 18:00 the next boundary falls on the following day, so the last two
  // rows cross a month end and a year end.
  const ScheduleCase cases[] = {
      {local(2024, 5, 14, 0, 0), ToolkitThemeMode::dark, local(2024, 5, 14, 8, 0)},
      {local(2024, 5, 14, 7, 59), ToolkitThemeMode::dark, local(2024, 5, 14, 8, 0)},
      {local(2024, 5, 14, 8, 0), ToolkitThemeMode::light, local(2024, 5, 14, 18, 0)},
      {local(2024, 5, 14, 17, 59), ToolkitThemeMode::light, local(2024, 5, 14, 18, 0)},
      {local(2024, 5, 14, 18, 0), ToolkitThemeMode::dark, local(2024, 5, 15, 8, 0)},
      {local(2024, 4, 30, 23, 30), ToolkitThemeMode::dark, local(2024, 5, 1, 8, 0)},
      {local(2024, 12, 31, 23, 30), ToolkitThemeMode::dark, local(2025, 1, 1, 8, 0)},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
    vellora::core::ManualClock clock(c.now.addSecs(59));  // seconds never move the result
    EXPECT_EQ(resolveThemeMode(QfThemeMode::scheduled, clock), c.mode);
    // Up to 59.999 seconds are added, so 07:59 becomes 07:59:59.999 and must still give 08:00 the
    // same day, without rounding up past it.
    EXPECT_EQ(nextThemeBoundary(c.now.addSecs(59).addMSecs(999)), c.next);
  }
}

TEST(ThemeModeTest, FixedModesIgnoreTheClock) {
  vellora::core::ManualClock clock(local(2024, 5, 14, 12, 0));
  EXPECT_EQ(resolveThemeMode(QfThemeMode::light, clock), ToolkitThemeMode::light);
  EXPECT_EQ(resolveThemeMode(QfThemeMode::dark, clock), ToolkitThemeMode::dark);
  EXPECT_EQ(resolveThemeMode(QfThemeMode::system, clock), ToolkitThemeMode::system);
  // The second argument is the platform's brightness; it decides for system alone, and a fixed
  // light mode overrides a dark platform.
  EXPECT_EQ(brightnessFor(ToolkitThemeMode::system, QfBrightness::dark), QfBrightness::dark);
  EXPECT_EQ(brightnessFor(ToolkitThemeMode::light, QfBrightness::dark), QfBrightness::light);
}

TEST(ThemeModeTest, StoredNamesReadBackAndAnythingElseIsSystem) {
  const std::pair<const char16_t*, QfThemeMode> cases[] = {
      {u"light", QfThemeMode::light},         {u"QfThemeMode.dark", QfThemeMode::dark},
      {u"scheduled", QfThemeMode::scheduled}, {u"", QfThemeMode::system},
      {u"Dark", QfThemeMode::system},         {u"sepia", QfThemeMode::system},
  };
  // Matching is exact: a type prefix before the dot is accepted, but a capital letter, an unknown
  // name or an empty text gives system and no error.
  for (const auto& [text, mode] : cases) {
    EXPECT_EQ(parseThemeMode(QStringView(text)), mode) << QString::fromUtf16(text).toStdString();
  }
}

TEST(ThemeModeTest, ScheduledSwitchWakesAtEachBoundaryAndRearms) {
  // Starts at 17:59:30, half a minute before the evening boundary, hence the 30,000 ms expected
  // below.
  vellora::core::ManualClock clock(local(2024, 12, 31, 17, 59).addSecs(30));
  ManualTimerScheduler scheduler(clock);
  std::vector<std::pair<QDateTime, ToolkitThemeMode>> wakes;
  ScheduledThemeSwitch schedule(
      scheduler, [&](ToolkitThemeMode mode) { wakes.emplace_back(clock.now(), mode); });
  schedule.arm();
  schedule.arm();  // arming again replaces the timer
  EXPECT_EQ(scheduler.pendingCount(), 1);
  EXPECT_EQ(scheduler.msUntilNext(), 30'000);

  // 30 seconds lead to 18:00 and 14 hours more to exactly 08:00, so a timer due at the very end of
  // the advance must fire as well. The second wake can only happen if the first one armed the
  // timer again.
  scheduler.advanceMs(30'000 + 14LL * 3600 * 1000);  // past 18:00 and past 08:00 next year
  ASSERT_EQ(wakes.size(), 2u);
  EXPECT_EQ(wakes[0], std::make_pair(local(2024, 12, 31, 18, 0), ToolkitThemeMode::dark));
  EXPECT_EQ(wakes[1], std::make_pair(local(2025, 1, 1, 8, 0), ToolkitThemeMode::light));
  EXPECT_TRUE(schedule.isArmed());
  EXPECT_EQ(scheduler.msUntilNext(), 10LL * 3600 * 1000);  // 18:00 on the first of January

  schedule.cancel();
  EXPECT_FALSE(schedule.isArmed());
  // A full day would cross both boundaries, so an unchanged count shows that cancel removed the
  // pending timer.
  scheduler.advanceMs(24LL * 3600 * 1000);
  EXPECT_EQ(wakes.size(), 2u);
}

}  // namespace
