#pragma once

#include "app/library/media_entry.h"
#include "app/views/video/video_surface.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vellora::kit {
class MgButton;
}

namespace vellora::views {

class VideoPlaybackController;

// The failure panel of a video page: the reason, centred, and 12 px below it the button that
// opens the file in the system's own player. UI thread only.
class ViewerVideoError : public QWidget {
  Q_OBJECT

 public:
  ViewerVideoError(bool videoUnavailable, std::function<void()> openInSystemPlayer,
                   QWidget* parent = nullptr);
  QString message() const;

 private:
  bool videoUnavailable_;
};

// The picture of a playing video: the surface's latest frame, contained and centred, drawn
// fast; or, for a surface that draws on the graphics card, that surface's own view filling
// the box. Empty without a surface. UI thread only.
class ViewerVideoFrame : public QWidget {
  Q_OBJECT

 public:
  explicit ViewerVideoFrame(QWidget* parent = nullptr);
  void setSurface(VideoSurface* surface);
  VideoSurface* surface() const { return surface_; }
  // The surface's own view, when it has one.
  QWidget* view() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sendTargetSize();
  QPointer<VideoSurface> surface_;
  QPointer<QWidget> view_;
  QMetaObject::Connection frames_;
};

// A video item's page in the viewer: its still picture until the controller has the video
// ready, then the video in a box of its aspect ratio (16:9 while unknown), or the failure panel
// when the video cannot play. Holds nothing of its own: everything comes from the controller
// and the handle's state, so a page that is not current always shows its still. UI thread
// only.
class ViewerVideoPage : public QWidget {
  Q_OBJECT

 public:
  enum class Face { still, frame, error };

  struct Inputs {
    library::MediaEntry item;
    VideoPlaybackController* controller = nullptr;
    QImage still;  // the item's display image; null while it has not loaded (or failed)
    bool isCurrent = false;
    std::function<void()> openInSystemPlayer;
    bool videoUnavailable = false;  // no libmpv
  };

  explicit ViewerVideoPage(Inputs inputs, QWidget* parent = nullptr);

  void setStill(QImage still);
  void setCurrent(bool isCurrent);
  const Inputs& inputs() const { return inputs_; }

  Face face() const { return face_; }
  ViewerVideoFrame* videoFrame() const { return frame_; }
  ViewerVideoError* errorPanel() const { return error_; }
  // The frame's box in the page for an aspect ratio (16:9 when not above 0).
  static QRect frameBox(QSize page, double aspectRatio);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  bool isControllersVideo() const;

  Inputs inputs_;
  QPointer<VideoPlaybackController> controller_;
  Face face_ = Face::still;
  double aspectRatio_ = 0;
  ViewerVideoFrame* frame_;
  ViewerVideoError* error_ = nullptr;
};

}  // namespace vellora::views
