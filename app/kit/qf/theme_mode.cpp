/*
 * Turns the stored theme setting into a brightness in steps: parseThemeMode reads the text,
 * resolveThemeMode settles the schedule against local time, and brightnessFor fills in the
 * desktop's choice. nextThemeBoundary tells when a scheduled result will next flip. It shares the
 * two hour constants with resolveThemeMode, so both change together.
 */
#include "app/kit/qf/theme_mode.h"

#include "app/core/clock.h"

namespace vellora::kit {

namespace {

constexpr int kLightFromHour = 8;
constexpr int kDarkFromHour = 18;

// Starts from a copy of `base` to keep its time zone or offset; only the date and the time are
// replaced.
QDateTime at(const QDateTime& base, QDate date, int hour) {
  QDateTime result = base;
  result.setDate(date);
  result.setTime(QTime(hour, 0));
  return result;
}

}  // namespace

QfThemeMode parseThemeMode(QStringView text) {
  return core::enumFromText<QfThemeMode>(text).value_or(QfThemeMode::system);
}

// The empty QDateTime passed for the other modes is harmless, since the overload looks at the time
// only in its scheduled case.
ToolkitThemeMode resolveThemeMode(QfThemeMode mode, const core::Clock& clock) {
  // Only the scheduled mode needs the time; the others never read the clock.
  if (mode != QfThemeMode::scheduled) return resolveThemeMode(mode, QDateTime());
  return resolveThemeMode(mode, clock.now().toLocalTime());
}

ToolkitThemeMode resolveThemeMode(QfThemeMode mode, const QDateTime& localNow) {
  switch (mode) {
    case QfThemeMode::light:
      return ToolkitThemeMode::light;
    case QfThemeMode::dark:
      return ToolkitThemeMode::dark;
    case QfThemeMode::system:
      return ToolkitThemeMode::system;
    case QfThemeMode::scheduled: {
      const int hour = localNow.time().hour();
      return hour >= kLightFromHour && hour < kDarkFromHour ? ToolkitThemeMode::light
                                                            : ToolkitThemeMode::dark;
    }
  }
  return ToolkitThemeMode::system;
}

// Boundaries count as already passed: at exactly 08:00 the answer is 18:00 today, and at exactly
// 18:00 it is 08:00 tomorrow, so the result is later than the input.
QDateTime nextThemeBoundary(const QDateTime& localNow) {
  const QDate today = localNow.date();
  const int hour = localNow.time().hour();
  if (hour < kLightFromHour) return at(localNow, today, kLightFromHour);
  if (hour < kDarkFromHour) return at(localNow, today, kDarkFromHour);
  return at(localNow, today.addDays(1), kLightFromHour);
}

QfBrightness brightnessFor(ToolkitThemeMode mode, QfBrightness systemBrightness) {
  switch (mode) {
    case ToolkitThemeMode::light:
      return QfBrightness::light;
    case ToolkitThemeMode::dark:
      return QfBrightness::dark;
    case ToolkitThemeMode::system:
      return systemBrightness;
  }
  return QfBrightness::light;
}

}  // namespace vellora::kit
