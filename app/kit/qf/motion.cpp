/*
 * Holds the kit's animation support: one process-wide motion setting, two colour compositing
 * helpers, two easing curves and a transition object that controls drive. A control passes its
 * wanted time through duration() or panelDuration(), which give 0 under reduced motion, and hands
 * the result to animateTo(), where 0 becomes a jump. The static setters write into the single
 * instance, and a change of the reduce flag reaches listening widgets through changed().
 */
#include "app/kit/qf/motion.h"

#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace vellora::kit {

namespace {

const char* const kListeningProperty = "_vellora_motion_listening";

}  // namespace

QfMotion& QfMotion::instance() {
  static QfMotion* motion = new QfMotion();
  return *motion;
}

bool QfMotion::reduceMotionOf(const QWidget* context, bool listen) {
  QfMotion& motion = instance();
  // The dynamic property marks a widget that is already connected, so asking again, even in each
  // paint, adds no second connection. The widget is also the connection's context object, so Qt
  // drops the connection when the widget dies.
  if (listen && context && !context->property(kListeningProperty).toBool()) {
    auto* widget = const_cast<QWidget*>(context);
    widget->setProperty(kListeningProperty, true);
    QObject::connect(&motion, &QfMotion::changed, widget, [widget] { widget->update(); });
  }
  return motion.reduce_;
}

int QfMotion::duration(const QWidget* context, int ms, bool listen) {
  return reduceMotionOf(context, listen) ? 0 : ms;
}

int QfMotion::panelDuration(const QWidget* context, bool listen) {
  return duration(context, instance().panelMs_, listen);
}

// Negative values count as 0. No signal is sent, so a new value applies from the next
// panelDuration() call.
void QfMotion::setPanelDurationSetting(int ms) {
  instance().panelMs_ = std::max(ms, 0);
}

void QfMotion::setPlatformReduceMotion(bool reduce) {
  QfMotion& motion = instance();
  if (motion.reduce_ == reduce) return;
  motion.reduce_ = reduce;
  emit motion.changed(reduce);
}

QfColor scaleOpacity(const QfColor& color, double factor) {
  if (factor == 1.0) return color;
  return color.withAlpha(color.a * factor);
}

QfColor alphaBlend(const QfColor& top, const QfColor& bottom) {
  // For example, white at alpha 0.5 over black at 0.5 gives a = 0.75 and channels of 0.5 / 0.75,
  // about 0.67. Two fully transparent colours return early, which avoids dividing by zero.
  const double a = top.a + bottom.a * (1 - top.a);
  if (a <= 0) return QfColor{};
  auto channel = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
  return QfColor{a, channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b)};
}

QEasingCurve qfEaseInOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

QEasingCurve qfEaseOutCubic() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
  return curve;
}

QfTransition::QfTransition(QObject* parent, double value)
    : QObject(parent), value_(value), target_(value) {}

bool QfTransition::isRunning() const {
  return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void QfTransition::animateTo(double target, int ms, QEasingCurve curve) {
  // Stopping leaves value_ where the last step put it, and that is where the next run starts.
  // Deleting clears the QPointer, so isRunning() is false after a jump.
  if (animation_) {
    animation_->stop();
    delete animation_;
  }
  target_ = target;
  curve_ = std::move(curve);
  if (ms <= 0 || value_ == target) {
    if (value_ != target) {
      value_ = target;
      emit valueChanged();
    }
    return;
  }
  // The animation runs linearly in time; curved() applies the curve, so that a reversal midway
  // starts from where the value is.
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(value_);
  animation->setEndValue(target);
  // The full time is used whatever distance is left: turning back at 0.5 still takes ms.
  animation->setDuration(ms);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    value_ = v.toDouble();
    emit valueChanged();
  });
  animation_ = animation;
  animation->start();
}

}  // namespace vellora::kit
