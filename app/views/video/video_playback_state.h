#pragma once

#include <chrono>

namespace vellora::views {

// What one opened video shows, replaced as a whole on every change.
struct VideoPlaybackState {
  bool ready = false;  // opening finished without an error
  bool playing = false;
  bool completed = false;  // playback reached the end
  bool error = false;      // a failure was reported
  std::chrono::microseconds position{0};
  std::chrono::microseconds duration{0};
  double aspectRatio = 1.0;  // video width / height

  friend bool operator==(const VideoPlaybackState&, const VideoPlaybackState&) = default;
};

}  // namespace vellora::views
