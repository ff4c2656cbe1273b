/*
 * Holds the zoom and pan of one page as a scale and a translation, changed either at once or
 * through a 220 ms animation. Panning and scaling around a point pass through clamped(), which
 * keeps the page covered, while double clicks and zoom keys work out a target and hand it to
 * animateTo(). Both ways end in apply(), the one place that writes transform_, refreshes the
 * zoomed flag and tells listeners. Bounds and targets are computed from the page size, so that has
 * to be set before input arrives.
 */
#include "app/views/viewer/photo_page_state.h"

#include <QThread>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vellora::views {

namespace {

void assertPageStateThread(const QObject* object) {
  Q_ASSERT_X(QThread::currentThread() == object->thread(), "QfPhotoPageState", "UI thread only");
  Q_UNUSED(object);
}

}  // namespace

QfPhotoTransform QfPhotoTransform::lerp(const QfPhotoTransform& from, const QfPhotoTransform& to,
                                        double t) {
  return {from.scale + (to.scale - from.scale) * t,
          from.translation + (to.translation - from.translation) * t};
}

QEasingCurve viewerEaseOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

QfPhotoPageState::QfPhotoPageState(double maximumScale, QObject* parent)
    : QObject(parent), maximumScale_(maximumScale) {}

QfPhotoPageState::~QfPhotoPageState() {
  if (animation_) animation_->stop();
}

bool QfPhotoPageState::animating() const {
  return animation_ && animation_->state() == QAbstractAnimation::Running;
}

std::optional<QfPhotoTransform> QfPhotoPageState::animationTarget() const {
  if (!animating()) return std::nullopt;
  return animationTo_;
}

// Takes the transform as given, without the bounds that panBy and scaleAround apply.
void QfPhotoPageState::setTransform(const QfPhotoTransform& transform) {
  assertPageStateThread(this);
  stopAnimation();
  apply(transform);
}

void QfPhotoPageState::apply(const QfPhotoTransform& transform) {
  // An equal transform sends no signal, which is why the end of an animation emits
  // transformChanged itself.
  if (transform == transform_) return;
  transform_ = transform;
  const bool zoomed = transform_.scale > kZoomedAbove;
  const bool zoomChanged = zoomed != zoomed_;
  // Updated before the signal, so that slots already read the new zoomed().
  zoomed_ = zoomed;
  emit transformChanged();
  if (zoomChanged && onZoomChanged) onZoomChanged(zoomed_);
}

// On a page 800 wide, scale 2 allows an x translation from -800 to 0; at scale 1 both bounds are 0
// and nothing moves. The scale is clamped first, because one below 1 would put the lower bound
// above the upper.
QfPhotoTransform QfPhotoPageState::clamped(QfPhotoTransform transform) const {
  transform.scale = std::clamp(transform.scale, 1.0, maximumScale_);
  const double w = pageSize_.width();
  const double h = pageSize_.height();
  transform.translation.setX(std::clamp(transform.translation.x(), w - w * transform.scale, 0.0));
  transform.translation.setY(std::clamp(transform.translation.y(), h - h * transform.scale, 0.0));
  return transform;
}

void QfPhotoPageState::interactionStarted(int pointerCount) {
  assertPageStateThread(this);
  stopAnimation();
  // A second pointer ends the grab, as does an unzoomed picture.
  const bool grabbing = zoomed_ && pointerCount == 1;
  if (grabbing != grabbing_) {
    grabbing_ = grabbing;
    emit grabbingChanged();
  }
}

void QfPhotoPageState::interactionEnded() {
  if (!grabbing_) return;
  grabbing_ = false;
  emit grabbingChanged();
}

void QfPhotoPageState::panBy(QPointF delta) {
  QfPhotoTransform next = transform_;
  next.translation += delta;
  apply(clamped(next));
}

void QfPhotoPageState::scaleAround(double factor, QPointF focalPoint) {
  // The negated form also turns away NaN, along with zero and negative factors.
  if (!(factor > 0)) return;
  const double scale = std::clamp(transform_.scale * factor, 1.0, maximumScale_);
  // The picture point under the focal point stays there.
  const QPointF picturePoint = (focalPoint - transform_.translation) / transform_.scale;
  // Going from scale 1 to 2 around x = 100 gives a translation of -100, and 100 × 2 - 100 is 100
  // again.
  apply(clamped({scale, focalPoint - picturePoint * scale}));
}

void QfPhotoPageState::wheelStep(double dy, QPointF at) {
  if (dy == 0) return;
  stopAnimation();
  scaleAround(std::exp(-dy / 200.0), at);
}

QfPhotoTransform QfPhotoPageState::doubleClickTarget() const {
  if (zoomed_) return {};
  const std::optional<QSize> pixels = imageSize_ ? imageSize_ : decodedSize_;
  const double vw = pageSize_.width();
  const double vh = pageSize_.height();
  const double ratio = devicePixelRatio_ > 0 ? devicePixelRatio_ : 1.0;
  double target = 0;
  if (pixels && pixels->width() > 0 && pixels->height() > 0 && vw > 0 && vh > 0) {
    // A 4000 × 3000 picture on an 800 × 600 page is fitted at 0.2, so the target is 5, or 2.5 at a
    // pixel ratio of 2.
    target = 1.0 / (std::min(vw / pixels->width(), vh / pixels->height()) * ratio);
  }
  // Also catches unknown sizes, where target is still 0. A 400 × 300 picture on that page would
  // give 0.5 and gets 2.0 instead.
  if (!(target > kZoomedAbove)) target = 2.0;
  target = std::min(target, maximumScale_);
  const QPointF p = doubleClickPosition_.value_or(QPointF(vw / 2, vh / 2));
  return {target, QPointF(-p.x() * (target - 1), -p.y() * (target - 1))};
}

void QfPhotoPageState::doubleClick(QPointF at) {
  assertPageStateThread(this);
  // Stored first, because doubleClickTarget() reads it.
  doubleClickPosition_ = at;
  animateTo(doubleClickTarget());
}

void QfPhotoPageState::zoomBy(double factor) {
  assertPageStateThread(this);
  const double w = pageSize_.width();
  const double h = pageSize_.height();
  if (!(w > 0 && h > 0)) return;
  const double s = transform_.scale;
  const double n = std::clamp(factor * s, 1.0, maximumScale_);
  if (n == s) return;
  // At scale 1.2 the factor 0.8 gives 0.96, which is clamped to 1 and ends here.
  if (n == 1.0) {
    animateTo({});
    return;
  }
  const QPointF centre(w / 2, h / 2);
  const QPointF picturePoint = (centre - transform_.translation) / s;
  QPointF translation = centre - picturePoint * n;
  translation.setX(std::clamp(translation.x(), w - w * n, 0.0));
  translation.setY(std::clamp(translation.y(), h - h * n, 0.0));
  animateTo({n, translation});
}

void QfPhotoPageState::resetZoom() {
  if (!zoomed_) return;
  animateTo({});
}

// Leaves transform_ where the animation had brought it. Deletion is deferred because this can run
// inside a slot of that same animation.
void QfPhotoPageState::stopAnimation() {
  if (animation_) {
    animation_->stop();
    animation_->deleteLater();
    animation_ = nullptr;
  }
}

void QfPhotoPageState::animateTo(const QfPhotoTransform& target) {
  assertPageStateThread(this);
  stopAnimation();
  if (animationsAllowed_ && !animationsAllowed_()) {
    apply(target);
    return;
  }
  animationFrom_ = transform_;
  animationTo_ = target;
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kAnimationMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setEasingCurve(viewerEaseOut());
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    apply(QfPhotoTransform::lerp(animationFrom_, animationTo_, value.toDouble()));
  });
  connect(animation, &QVariantAnimation::finished, this, [this, animation] {
    apply(animationTo_);
    if (animation_ == animation) animation_ = nullptr;
    animation->deleteLater();
    emit transformChanged();  // repaint smooth once still
  });
  animation_ = animation;
  animation->start();
}

}  // namespace vellora::views
