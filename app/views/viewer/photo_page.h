#pragma once

#include "app/library/images/image_cache.h"
#include "app/library/images/image_provider.h"
#include "app/library/images/image_stream.h"
#include "app/views/viewer/photo_page_state.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::views {

// What a photo page hands the strip around it: a horizontal drag of the unzoomed picture
// pages the strip instead of moving the picture.
struct QfStripSwipe {
  std::function<void()> start;
  std::function<void(double dx)> update;
  std::function<void(double velocityX)> end;
};

// One photo of the viewer's strip: the picture fitted into the page (contain) and centred, the
// previous picture kept while a new one of the same page loads, a 48-pixel image icon when it
// fails. Zoom and pan follow its QfPhotoPageState: the pointer drags the zoomed picture (a
// fast release glides on), the wheel zooms around the pointer, a two-finger scroll moves it, a
// pinch zooms at its focus, a double click zooms to one image pixel per device pixel and back.
// Only the visible part of the picture is drawn each frame; smooth filtering once still.
// UI thread only.
class QfPhotoPage : public QWidget {
  Q_OBJECT

 public:
  // Logical pixels of one mouse-wheel notch.
  static constexpr double kWheelNotchPx = 50.0;
  // Releases of at least this speed (logical pixels per second) glide on.
  static constexpr double kFlingMinSpeed = 50.0;
  // Friction of a released pan.
  static constexpr double kPanFriction = 0.0000135;

  QfPhotoPage(images::ImageCache& cache, double maximumScale, QWidget* parent = nullptr);
  ~QfPhotoPage() override;

  // A new image; an equal one (same key) changes nothing. The current picture stays on screen
  // until the new one has arrived.
  void setImage(std::unique_ptr<images::ImageProvider> image);
  void setImageSize(std::optional<QSize> size);
  void setSemanticsLabel(const QString& label);
  void setStripSwipe(QfStripSwipe swipe) { swipe_ = std::move(swipe); }

  QfPhotoPageState& state() { return state_; }
  const QImage& picture() const { return picture_; }
  bool failed() const { return failed_; }
  bool hasPicture() const { return !picture_.isNull(); }
  // The rectangle of the page the fitted picture covers at scale 1.
  QRectF fittedRect() const;
  // Whether the last frame was drawn with smooth filtering.
  bool lastFrameSmooth() const { return lastFrameSmooth_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class Drag { none, pan, swipe };

  void arrived(const images::DecodedImage& image);
  void updateCursor();
  void startFling(QPointF velocity);
  void stopFling();
  void flingTick();
  void markMoving();
  QPointF releaseVelocity() const;

  images::ImageCache& cache_;
  QfPhotoPageState state_;
  std::unique_ptr<images::ImageProvider> provider_;
  images::ImageSubscription subscription_;
  QImage picture_;
  bool failed_ = false;
  QfStripSwipe swipe_;

  Drag drag_ = Drag::none;
  QPointF lastPosition_;
  struct Sample {
    QPointF position;
    qint64 ms = 0;
  };
  Sample samples_[2];

  QTimer flingTimer_;
  QElapsedTimer flingClock_;
  QPointF flingVelocity_;
  QPointF flingTravelled_;
  QTimer stillTimer_;
  bool moving_ = false;
  bool lastFrameSmooth_ = false;
};

// The cursor over an unzoomed photo: a magnifier with a plus, drawn here (the platform's
// cursor set has none).
QCursor zoomInCursor();

}  // namespace vellora::views
