#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

class QWidget;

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
  // A widget of its own that shows the frames (drawn on the graphics card), made under
  // `parent`; null when the frames are images to paint (frame()).
  virtual QWidget* createView(QWidget* parent) {
    Q_UNUSED(parent);
    return nullptr;
  }

 signals:
  void frameChanged();

 protected:
  void showFrame(QImage frame) {
    frame_ = std::move(frame);
    ++frameCount_;
    emit frameChanged();
  }
  // A frame arrived that lives elsewhere (on the graphics card).
  void noteFrame() {
    ++frameCount_;
    emit frameChanged();
  }

 private:
  QImage frame_;
  int frameCount_ = 0;
};

}  // namespace vellora::views
