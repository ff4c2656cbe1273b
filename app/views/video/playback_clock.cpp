/*
 * Cuts the duration to whole milliseconds, toward zero, and leaves the text to
 * formatClockDuration().
 */
#include "app/views/video/playback_clock.h"

#include "app/views/grid/tile_texts.h"

namespace vellora::views {

QString formatPlaybackClock(std::chrono::microseconds duration) {
  return formatClockDuration(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
}

}  // namespace vellora::views
