/*
 * Paints the on/off indicator and moves it between its two ends. The standalone QfToggle and the
 * pressable QfSwitch each own a QfTransition whose value runs from 0 to 1; every change of it
 * requests a repaint, and painting reads the curved position and passes it to paintQfToggle().
 * That one number drives both the track colour and the thumb's place, so they move in step.
 */
#include "app/kit/qf/switch.h"

#include "app/kit/qf/motion.h"

#include <QPainter>

#include <cmath>

namespace vellora::kit {

namespace {

constexpr int kMoveMs = 200;
constexpr double kSwitchDisabledOpacity = 0.4;

// Off screen there is nothing to show moving.
void animate(QfTransition* transition, bool value, const QWidget* context) {
  const int ms = context->isVisible() ? QfMotion::duration(context, kMoveMs) : 0;
  transition->animateTo(value ? 1 : 0, ms, qfEaseInOut());
}

}  // namespace

// Interpolates the thumb's left edge between its two resting places. With a track 52 wide, a thumb
// of 24 and an inset of 3, it runs from 3 to 25, and position 0.5 gives 14.
QRectF QfToggleMetrics::thumbRect(const QRectF& track, double position) const {
  const double left = track.left() + thumbInset;
  const double right = track.right() - thumbInset - thumbSide;
  return QRectF(left + (right - left) * position, track.center().y() - thumbSide / 2, thumbSide,
                thumbSide);
}

// The cases follow the order of QfSwitchSize's members, so reordering that enum changes the sizes.
// Any position other than 0 or 1 gets the smallest measures.
QfToggleMetrics qfToggleMetricsAt(int position) {
  switch (position) {
    case 0:
      return QfToggleMetrics{52, 30, 10, 24, 7};
    case 1:
      return QfToggleMetrics{52, 27, 9, 21, 6};
    default:
      return QfToggleMetrics{40.8, 24.3, 8.1, 18.9, 5.4};
  }
}

QfToggleMetrics qfToggleMetrics(QfSwitchSize size) {
  return qfToggleMetricsAt(static_cast<int>(size));
}

void paintQfToggle(QPainter& painter, const QRectF& track, const QfToggleMetrics& metrics,
                   double position, const QfPalette& palette) {
  // The painter belongs to the caller, so its pen, brush and render hints are put back afterwards.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(
      palette.switchTrackOff().mixedToward(palette.switchTrackOn(), position).toQColor());
  painter.drawRoundedRect(track, metrics.trackRadius, metrics.trackRadius);
  painter.setBrush(palette.switchThumb().toQColor());
  painter.drawRoundedRect(metrics.thumbRect(track, position), metrics.thumbRadius,
                          metrics.thumbRadius);
  painter.restore();
}

QfToggle::QfToggle(bool value, QfSwitchSize size, QWidget* parent)
    : QWidget(parent),
      value_(value),
      metrics_(qfToggleMetrics(size)),
      position_(new QfTransition(this, value ? 1 : 0)) {
  // The transition starts at the end that matches the initial value, so the first paint shows no
  // movement.
  connect(position_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QfToggle::setValue(bool value) {
  if (value == value_) return;
  // value() flips at once while position() trails behind until the transition ends.
  value_ = value;
  animate(position_, value, this);
}

double QfToggle::position() const {
  return position_->curved();
}

QSize QfToggle::sizeHint() const {
  // Rounded up so that a fractional track is not cut off: 40.8 x 24.3 asks for 41 x 25.
  return QSize(static_cast<int>(std::ceil(metrics_.trackWidth)),
               static_cast<int>(std::ceil(metrics_.trackHeight)));
}

void QfToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF track(
      QPointF((width() - metrics_.trackWidth) / 2, (height() - metrics_.trackHeight) / 2),
      metrics_.trackSize());
  paintQfToggle(painter, track, metrics_, position(), QfPalette::of(this));
}

QfSwitch::QfSwitch(bool value, std::function<void(bool)> onChanged, QString accessibilityLabel,
                   QWidget* parent)
    : QfCheckableRow(value, qfToggleMetrics(QfSwitchSize::xs).trackSize(), 8, parent),
      position_(new QfTransition(this, value ? 1 : 0)) {
  setSemanticsLabel(std::move(accessibilityLabel));
  setOnChanged(std::move(onChanged));
  connect(position_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
}

// Only moves the indicator; no value is stored here.
void QfSwitch::showValue(bool value) {
  animate(position_, value, this);
}

double QfSwitch::position() const {
  return position_->curved();
}

QRectF QfSwitch::thumbRect() const {
  return qfToggleMetrics(QfSwitchSize::xs).thumbRect(trackRect(), position());
}

void QfSwitch::paintControl(QPainter& painter, const QRectF& control) {
  paintQfToggle(painter, control, qfToggleMetrics(QfSwitchSize::xs), position(),
                QfPalette::of(this));
}

double QfSwitch::rowOpacity() const {
  return (states() & MgState::disabled) ? kSwitchDisabledOpacity : 1.0;
}

}  // namespace vellora::kit
