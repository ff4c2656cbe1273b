#include "app/kit/qf/theme_mode.h"
#include "app/core/clock.h"

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

QDateTime local(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

struct ScheduleCase {
  QDateTime now;
  ToolkitThemeMode mode;
  QDateTime next;
};

TEST(ThemeModeTest, ScheduledModeSwitchesAtEightAndEighteen) {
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
    EXPECT_EQ(nextThemeBoundary(c.now.addSecs(59).addMSecs(999)), c.next);
  }
}

TEST(ThemeModeTest, FixedModesIgnoreTheClock) {
  vellora::core::ManualClock clock(local(2024, 5, 14, 12, 0));
  EXPECT_EQ(resolveThemeMode(QfThemeMode::light, clock), ToolkitThemeMode::light);
  EXPECT_EQ(resolveThemeMode(QfThemeMode::dark, clock), ToolkitThemeMode::dark);
  EXPECT_EQ(resolveThemeMode(QfThemeMode::system, clock), ToolkitThemeMode::system);
  EXPECT_EQ(brightnessFor(ToolkitThemeMode::system, QfBrightness::dark), QfBrightness::dark);
  EXPECT_EQ(brightnessFor(ToolkitThemeMode::light, QfBrightness::dark), QfBrightness::light);
}

TEST(ThemeModeTest, StoredNamesReadBackAndAnythingElseIsSystem) {
  const std::pair<const char16_t*, QfThemeMode> cases[] = {
      {u"light", QfThemeMode::light},         {u"QfThemeMode.dark", QfThemeMode::dark},
      {u"scheduled", QfThemeMode::scheduled}, {u"", QfThemeMode::system},
      {u"Dark", QfThemeMode::system},         {u"sepia", QfThemeMode::system},
  };
  for (const auto& [text, mode] : cases) {
    EXPECT_EQ(parseThemeMode(QStringView(text)), mode) << QString::fromUtf16(text).toStdString();
  }
  EXPECT_EQ(themeModeText(QfThemeMode::scheduled), "QfThemeMode.scheduled");
}

}  // namespace
