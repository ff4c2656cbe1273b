#pragma once

#include "app/core/stream.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vellora::views {

class VideoSurface;

// One media player with its video surface, as a handle drives it: event streams with the
// player's own meanings and the calls a handle makes. Calls that fail throw. After dispose()
// no stream publishes again. UI thread only.
class VideoPlayer {
 public:
  using Duration = std::chrono::microseconds;

  virtual ~VideoPlayer() = default;

  virtual core::Stream<bool> playing() const = 0;
  virtual core::Stream<bool> completed() const = 0;
  virtual core::Stream<Duration> position() const = 0;
  virtual core::Stream<Duration> duration() const = 0;
  virtual core::Stream<int> width() const = 0;
  virtual core::Stream<int> height() const = 0;
  virtual core::Stream<bool> error() const = 0;
  // The last reported video size; 0 while unknown.
  virtual int videoWidth() const = 0;
  virtual int videoHeight() const = 0;
  // Null when the player draws nowhere.
  virtual VideoSurface* surface() const = 0;

  virtual QCoro::Task<> setVolume(int percent) = 0;
  virtual QCoro::Task<> open(QString source) = 0;
  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  // Completes when the player shows the new position (or gave up on it).
  virtual QCoro::Task<> seek(Duration position) = 0;
  virtual QCoro::Task<> dispose() = 0;
};

// Makes a player with its surface; throws when either cannot be made.
using VideoPlayerFactory = std::function<QCoro::Task<std::shared_ptr<VideoPlayer>>()>;

}  // namespace vellora::views
