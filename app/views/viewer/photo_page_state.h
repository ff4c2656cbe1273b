#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vellora::views {

// Scale and translation of a photo page's picture: a point p of the page box shows at
// p × scale + translation. A plain value.
struct QfPhotoTransform {
  double scale = 1.0;
  QPointF translation;

  QPointF map(QPointF point) const { return point * scale + translation; }
  // The transformation a fraction t of the way from `from` to `to`.
  static QfPhotoTransform lerp(const QfPhotoTransform& from, const QfPhotoTransform& to, double t);
  friend bool operator==(const QfPhotoTransform&, const QfPhotoTransform&) = default;
};

// The ease-out curve (cubic 0, 0, 0.58, 1) of the viewer's paging and zoom animations.
QEasingCurve viewerEaseOut();

// The zoom and pan of one photo page: its transformation between 1× and the maximum scale, kept
// so that the page-sized box always covers the page, and the animations towards a target. The
// page widget feeds it its size, the pixel ratio and the picture's sizes, and turns pointer
// input into the calls below. UI thread only.
class QfPhotoPageState : public QObject {
  Q_OBJECT

 public:
  static constexpr double kZoomedAbove = 1.01;
  static constexpr int kAnimationMs = 220;
  // Zoom keys: in by 1.25, out by 0.8.
  static constexpr double kZoomInStep = 1.25;
  static constexpr double kZoomOutStep = 0.8;

  explicit QfPhotoPageState(double maximumScale = 8.0, QObject* parent = nullptr);
  ~QfPhotoPageState() override;

  void setPageSize(QSizeF size) { pageSize_ = size; }
  void setDevicePixelRatio(double ratio) { devicePixelRatio_ = ratio; }
  // The item's recorded pixel size, when known.
  void setImageSize(std::optional<QSize> size) { imageSize_ = size; }
  void setDecodedSize(std::optional<QSize> size) { decodedSize_ = size; }
  // Whether animations run (they do not when the platform asks for reduced motion).
  void setAnimationsAllowed(std::function<bool()> allowed) {
    animationsAllowed_ = std::move(allowed);
  }

  QSizeF pageSize() const { return pageSize_; }
  double maximumScale() const { return maximumScale_; }
  const QfPhotoTransform& transform() const { return transform_; }
  bool zoomed() const { return zoomed_; }
  bool grabbing() const { return grabbing_; }
  bool animating() const;
  std::optional<QPointF> doubleClickPosition() const { return doubleClickPosition_; }

  // Told whenever the zoomed flag changes.
  std::function<void(bool)> onZoomChanged;

  // Sets the transformation at once (stops a running animation).
  void setTransform(const QfPhotoTransform& transform);

  // Pointer gestures. An interaction stops a running animation; one pointer on a zoomed
  // picture grabs it.
  void interactionStarted(int pointerCount);
  void interactionEnded();
  // Moves the picture, kept covering the page.
  void panBy(QPointF delta);
  // Scales around a point of the page, kept between 1 and the maximum and covering the page.
  void scaleAround(double factor, QPointF focalPoint);
  // A mouse-wheel step of dy logical pixels (down is positive) at a point: scales by
  // e^(−dy / 200) there. A step with no vertical part does nothing.
  void wheelStep(double dy, QPointF at);

  // A double click at a point: to one image pixel per device pixel (2.0 when that is not an
  // enlargement, never above the maximum) keeping that point still, or back to fit.
  void doubleClick(QPointF at);
  QfPhotoTransform doubleClickTarget() const;
  // Keyboard zoom by a factor around the page's centre; zooming out never uncovers the page.
  void zoomBy(double factor);
  // Back to fit, animated, when zoomed.
  void resetZoom();

  // Animates to a target over 220 ms (at once under reduced motion).
  void animateTo(const QfPhotoTransform& target);
  // The target of the running animation, if any.
  std::optional<QfPhotoTransform> animationTarget() const;

 signals:
  void transformChanged();
  void grabbingChanged();

 private:
  QfPhotoTransform clamped(QfPhotoTransform transform) const;
  void apply(const QfPhotoTransform& transform);
  void stopAnimation();

  double maximumScale_;
  QSizeF pageSize_;
  double devicePixelRatio_ = 1.0;
  std::optional<QSize> imageSize_;
  std::optional<QSize> decodedSize_;
  std::function<bool()> animationsAllowed_;
  QfPhotoTransform transform_;
  bool zoomed_ = false;
  bool grabbing_ = false;
  std::optional<QPointF> doubleClickPosition_;
  QPointer<QVariantAnimation> animation_;
  QfPhotoTransform animationFrom_;
  QfPhotoTransform animationTo_;
};

}  // namespace vellora::views
