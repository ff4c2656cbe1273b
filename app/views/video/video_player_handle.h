#pragma once

#include "app/core/stream.h"
#include "app/views/video/video_playback_state.h"
#include "app/views/video/video_player.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vellora::views {

// One opened video: a player on a local path or an address, and the playback state it
// publishes. Made by VideoSourceFactory, owned by the playback controller. After dispose() no
// state is published. UI thread only.
struct VideoOpenedSignal;

class VideoPlayerHandle : public std::enable_shared_from_this<VideoPlayerHandle> {
 public:
  using Duration = std::chrono::microseconds;

  struct Collaborators {
    VideoPlayerFactory createPlayer;
    std::function<bool()> backendReady;
    // How long opening waits for a duration (or an error).
    std::chrono::milliseconds openWait{10'000};
  };

  VideoPlayerHandle(QString source, Collaborators collaborators);
  ~VideoPlayerHandle();
  VideoPlayerHandle(const VideoPlayerHandle&) = delete;
  VideoPlayerHandle& operator=(const VideoPlayerHandle&) = delete;

  const QString& source() const { return source_; }
  const VideoPlaybackState& state() const { return state_; }
  core::Stream<VideoPlaybackState> states() const {
    return publisher_ ? publisher_->stream() : core::Stream<VideoPlaybackState>();
  }
  // Null until opened, and after dispose.
  VideoSurface* videoSurface() const;
  bool isMuted() const { return muted_; }
  bool isDisposed() const { return disposed_; }

  // Creates the player, subscribes to its events, sets the volume, opens the source and waits
  // (at most the open wait) for a duration; then ready unless an error came. Failures end in
  // the error state, never in a throw.
  QCoro::Task<> open();
  // Publishes change(current state), unless disposed.
  void updateState(const std::function<void(VideoPlaybackState&)>& change);
  // From the start again after the end.
  QCoro::Task<> play();
  QCoro::Task<> pause();
  // The position shows at once; completes when the player has it.
  QCoro::Task<> seek(Duration position);
  QCoro::Task<> setMuted(bool muted);
  // Runs once: no state afterwards, subscriptions cancelled, the player released.
  QCoro::Task<> dispose();

 private:
  void subscribe(VideoPlayer& player, const std::function<void()>& onOpened);
  void applyAspect();

  QString source_;
  Collaborators collaborators_;
  VideoPlaybackState state_;
  std::unique_ptr<core::Publisher<VideoPlaybackState>> publisher_;
  std::vector<core::Subscription> subscriptions_;
  std::shared_ptr<VideoPlayer> player_;
  std::weak_ptr<VideoOpenedSignal> opened_;
  bool muted_ = false;
  bool disposed_ = false;
};

}  // namespace vellora::views
