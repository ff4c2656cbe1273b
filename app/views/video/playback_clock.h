#pragma once

#include <QString>

#include <chrono>

namespace vellora::views {

// A playback position or duration in whole seconds: "m:ss" under an hour (0:07, 59:59), else
// "h:mm:ss" (1:02:05).
QString formatPlaybackClock(std::chrono::microseconds duration);

}  // namespace vellora::views
