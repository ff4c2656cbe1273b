#pragma once

#include "app/views/video/video_playback_controller.h"
#include "app/views/viewer/viewer_video.h"

namespace vellora::views {

class VideoSourceFactory;

// The viewer's video controller on real playback: one VideoPlaybackController for the viewer's
// life, disposed with it (which releases the player without waiting for it). UI thread only.
class PlaybackViewerVideo final : public ViewerVideoController {
 public:
  explicit PlaybackViewerVideo(VideoSourceFactory& sources);
  ~PlaybackViewerVideo() override;

  void openItem(std::optional<library::MediaEntry> item) override;
  std::optional<QString> openKey() const override { return controller_.currentKey(); }
  void togglePlay() override { controller_.togglePlay(); }
  void seekBy(qint64 ms) override;
  void toggleMute() override { controller_.toggleMute(); }
  bool handleKey(const QKeyEvent& event, bool rightToLeft) override;

  VideoPlaybackController& controller() { return controller_; }

 private:
  VideoPlaybackController controller_;
};

// The viewer's video parts over `sources` (which must outlive every viewer made with them):
// the playback controller, the video page with its still picture, and the controls on the
// kit's bottom-bar backdrop.
ViewerVideoSlots makeViewerVideoSlots(VideoSourceFactory& sources);

}  // namespace vellora::views
