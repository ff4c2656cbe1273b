#pragma once

#include "app/library/images/image_provider.h"
#include "app/library/media_entry.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace vellora::images {
class ImageCache;
}

namespace vellora::views {

// What the viewer asks of video playback: one controller for the viewer's life that opens
// the current item when it is a video and closes it otherwise.
class ViewerVideoController {
 public:
  virtual ~ViewerVideoController() = default;
  // The video to open, or none: any open video closes.
  virtual void openItem(std::optional<library::MediaEntry> item) = 0;
  // The key of the open video, if any.
  virtual std::optional<QString> openKey() const = 0;
  virtual void togglePlay() = 0;
  virtual void seekBy(qint64 ms) = 0;
  virtual void toggleMute() = 0;
  // The viewer's keys for an open video, reaching it after the paging component left them:
  // Option + Left / Right seek by 5 s (swapped right to left), M toggles mute. Answers whether
  // the key was taken.
  virtual bool handleKey(const QKeyEvent& event, bool rightToLeft);
};

// Stands in until playback is wired: remembers what it was asked, plays nothing.
class StandInVideoController final : public ViewerVideoController {
 public:
  void openItem(std::optional<library::MediaEntry> item) override;
  std::optional<QString> openKey() const override { return openKey_; }
  void togglePlay() override { playing_ = !playing_; }
  void seekBy(qint64 ms) override { seekedMs_ += ms; }
  void toggleMute() override { muted_ = !muted_; }

  bool playing() const { return playing_; }
  bool muted() const { return muted_; }
  qint64 seekedMs() const { return seekedMs_; }
  int opens() const { return opens_; }

 private:
  std::optional<QString> openKey_;
  bool playing_ = false;
  bool muted_ = false;
  qint64 seekedMs_ = 0;
  int opens_ = 0;
};

// What a video page is built from.
struct ViewerVideoPageArgs {
  library::MediaEntry item;
  ViewerVideoController* controller = nullptr;
  // The item's display image, shown as the still picture.
  std::shared_ptr<const images::ImageProvider> still;
  images::ImageCache* cache = nullptr;
  bool isCurrent = false;
  std::function<void()> openInSystemPlayer;
  bool videoUnavailable = false;
};

// The video parts of the viewer. Empty members take the stand-ins: a controller that plays
// nothing, a page showing the still picture, no controls.
struct ViewerVideoSlots {
  std::function<std::unique_ptr<ViewerVideoController>()> makeController;
  std::function<QWidget*(const ViewerVideoPageArgs&, QWidget* parent)> page;
  // The bottom bar of a video item.
  std::function<QWidget*(const library::MediaEntry&, ViewerVideoController&, QWidget* parent)>
      controls;
};

// The stand-in video page: the still picture fitted into the page. UI thread only.
QWidget* makeVideoStillPage(const ViewerVideoPageArgs& args, QWidget* parent);

}  // namespace vellora::views
