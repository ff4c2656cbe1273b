#pragma once

#include "app/core/stream.h"
#include "app/library/media_entry.h"
#include "app/views/video/video_player_handle.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vellora::views {

class VideoSourceFactory;

// Which video of the viewer plays: at most one handle at a time, the playback commands, the
// mute choice kept from video to video, and seeks coalesced while a position is dragged so
// that the player only ever gets the latest position after each seek it finished. changed()
// tells the video page and the controls; it fires for every state change of the handle too.
// Coroutines check after every wait that the controller and its current key still hold.
// UI thread only.
class VideoPlaybackController : public QObject {
  Q_OBJECT

 public:
  using Duration = std::chrono::microseconds;

  explicit VideoPlaybackController(VideoSourceFactory& sources, QObject* parent = nullptr);
  ~VideoPlaybackController() override;

  const std::optional<QString>& currentKey() const { return currentKey_; }
  VideoPlayerHandle* handle() const { return handle_.get(); }
  bool isOpenFailed() const { return openFailed_; }
  bool isMuted() const { return muted_; }
  bool isDisposed() const { return disposed_; }
  // Open failed, or the handle reports an error.
  bool hasFailed() const;

  // Shows the item when it is a video; nothing (closing the current one) otherwise. The same
  // key again keeps it playing.
  QCoro::Task<> openItem(std::optional<library::MediaEntry> item);
  QCoro::Task<> closeVideo();
  void togglePlay();
  void toggleMute();
  // The seeks of a drag: coalesced.
  void seekTo(Duration position);
  void startScrub(Duration position);
  QCoro::Task<> endScrub(Duration position);
  // A click or key on the position bar: at once.
  void seekNow(Duration position);
  // Relative to the shown position, kept within the video.
  void seekBy(Duration delta);
  // Closes without waiting for the player's release, and drops every listener.
  void dispose();

 signals:
  void changed();

 private:
  QCoro::Task<> runSeekLoop();
  void notify();

  VideoSourceFactory& sources_;
  std::optional<QString> currentKey_;
  std::shared_ptr<VideoPlayerHandle> handle_;
  core::Subscription handleStates_;
  bool openFailed_ = false;
  bool muted_ = false;
  bool disposed_ = false;
  bool wasPlaying_ = false;
  bool seekLoopRunning_ = false;
  std::optional<Duration> pendingSeek_;
  // Outlives nothing: coroutines hold a weak copy and stop once it is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vellora::views
