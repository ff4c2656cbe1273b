#pragma once

#include "app/kit/qf/palette.h"
#include "app/kit/theme/kit_enums.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace vellora::core {
class Clock;
}

namespace vellora::kit {

// Reads the stored setting ("theme_mode"), bare or after the last dot; missing or unreadable
// values read as system.
QfThemeMode parseThemeMode(QStringView text);

// What the window is told to show: a fixed brightness, or the desktop's.
enum class ToolkitThemeMode { light, dark, system };

// light and dark map to themselves and system to system; scheduled reads the local clock once:
// light from 08:00 up to 17:59:59, dark otherwise.
ToolkitThemeMode resolveThemeMode(QfThemeMode mode, const core::Clock& clock);
ToolkitThemeMode resolveThemeMode(QfThemeMode mode, const QDateTime& localNow);

// The next scheduled switch after `localNow`: today at 08:00 before 08:00, today at 18:00 until
// 17:59, otherwise tomorrow at 08:00 (rolling over month and year). Same time spec as the input.
QDateTime nextThemeBoundary(const QDateTime& localNow);

// The brightness a window shows for a resolved mode, given the desktop's.
QfBrightness brightnessFor(ToolkitThemeMode mode, QfBrightness systemBrightness);

}  // namespace vellora::kit
