#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

namespace vellora::views {

// The picture side of a player: the latest decoded frame, and the pixel size the page would
// like frames at (a renderer may deliver them smaller, never larger than the video). UI thread
// only.
class VideoSurface : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const QImage& frame() const { return frame_; }
  // How many frames have arrived.
  int frameCount() const { return frameCount_; }

  virtual void setTargetSize(QSize pixels) = 0;

 signals:
  void frameChanged();

 protected:
  void showFrame(QImage frame) {
    frame_ = std::move(frame);
    ++frameCount_;
    emit frameChanged();
  }

 private:
  QImage frame_;
  int frameCount_ = 0;
};

}  // namespace vellora::views
