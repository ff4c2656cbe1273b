#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QKeyEvent;

namespace vellora::kit {
class MgMediaSlider;
class MgTooltip;
class QfIconButton;
}  // namespace vellora::kit

namespace vellora::views {

class VideoPlaybackController;
class PlaybackClockText;

// The video row of the viewer's bottom bar: play, the position, the position bar, the duration
// and mute, 8 px apart. Empty while the controller has no handle or the video failed. The
// viewer puts it on its bottom-bar backdrop. UI thread only.
class ViewerVideoControls : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerVideoControls(VideoPlaybackController* controller, QWidget* parent = nullptr);

  bool isEmpty() const;
  kit::QfIconButton* playButton() const { return play_; }
  kit::QfIconButton* muteButton() const { return mute_; }
  kit::MgMediaSlider* positionBar() const { return slider_; }
  QString positionText() const;
  QString durationText() const;

 private:
  void rebuild();

  QPointer<VideoPlaybackController> controller_;
  QWidget* row_;
  kit::QfIconButton* play_;
  kit::MgTooltip* playTip_;
  PlaybackClockText* position_;
  kit::MgMediaSlider* slider_;
  PlaybackClockText* duration_;
  kit::QfIconButton* mute_;
  kit::MgTooltip* muteTip_;
};

// The viewer's video keys while the controller has an open video: Option + Left / Right seek
// by 5 s (swapped right to left), M toggles mute. Answers whether the key was handled. Key
// releases and keys with Command or Control are not.
bool handleViewerVideoKey(VideoPlaybackController& controller, const QKeyEvent& event,
                          bool rightToLeft);

}  // namespace vellora::views
