/*
 * Draws a seek bar and turns pointer, key and accessibility input into callbacks with positions
 * inside the media duration. The widget does not move config_.position itself: a seek only reports
 * the wanted position, and the bar shows it once the caller hands it back through setConfig.
 * During a drag, dragPosition_ takes the place of the configured position in painting. A press
 * first waits in pressAt_ and becomes a tap on release or a drag after enough movement. Hover,
 * focus, configuration and the start and end of a drag go through refreshLook, which brings focus
 * policy, cursor and thumb animation in line.
 */
#include "app/kit/mg/media_slider.h"

#include "app/kit/mg/keyboard_mode.h"
#include "app/kit/mg/slider_accessibility.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

constexpr double kMediaSliderTrackHeight = 4;
constexpr double kMediaSliderThumbSmall = 8;
constexpr double kMediaSliderThumbLarge = 12;
constexpr int kMediaSliderMotionMs = 120;

bool holdsCommandKey(const QKeyEvent& event) {
  // Shift is not counted, so Shift+Right still moves the slider.
  return event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

}  // namespace

MgMediaSlider::MgMediaSlider(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), thumb_(new QfTransition(this)) {
  installSliderAccessibility();
  setAttribute(Qt::WA_Hover, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(config_.label);
  connect(thumb_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
  MgKeyboardMode::installHooks();
  // The focus ring depends on the keyboard mode, which can change while the focus stays here, so a
  // mode change has to repaint too.
  connect(&MgKeyboardMode::instance(), &MgKeyboardMode::changed, this,
          qOverload<>(&QWidget::update));
  refreshLook();
}

MgMediaSlider::~MgMediaSlider() = default;

void MgMediaSlider::setConfig(Config config) {
  // The new configuration is in place before endDrag runs, so a drag cancelled here reports its
  // end to the new onChangeEnd, with a position computed from the old duration.
  config_ = std::move(config);
  setAccessibleName(config_.label);
  // Losing the duration in the middle of a drag ends it, as a cancel.
  if (!isActive()) endDrag();
  refreshLook();
  QAccessibleValueChangeEvent event(this, sliderValue());
  QAccessible::updateAccessibility(&event);
}

MgMediaSlider::Duration MgMediaSlider::clampTo(Duration value, Duration duration) {
  if (value < Duration(0)) return Duration(0);
  // A negative duration counts as zero, so the result is then 0 for any value.
  return std::min(value, std::max(duration, Duration(0)));
}

double MgMediaSlider::fractionOf(Duration value, Duration duration) {
  // Also keeps the division below from dividing by zero.
  if (duration < Duration(1)) return 0;
  return std::clamp(static_cast<double>(value.count()) / static_cast<double>(duration.count()), 0.0,
                    1.0);
}

MgMediaSlider::Duration MgMediaSlider::positionAt(double x, double width, Duration duration,
                                                  bool rightToLeft) {
  // Maps x linearly onto the track between the insets. In a width of 212 the usable span is 200,
  // so x = 56 gives f = 0.25: 25 s of a 100 s medium, or 75 s right to left. A width that is not
  // finite, or not larger than both insets, gives 0.
  const double usable = std::isfinite(width) ? std::max(0.0, width - 2 * kInset) : 0;
  if (usable <= 0) return Duration(0);
  double f = std::clamp((x - kInset) / usable, 0.0, 1.0);
  if (rightToLeft) f = 1 - f;
  return Duration(std::llround(static_cast<double>(duration.count()) * f));
}

double MgMediaSlider::drawnFraction() const {
  return fractionOf(clampTo(dragPosition_.value_or(config_.position), config_.duration),
                    config_.duration);
}

double MgMediaSlider::targetThumbDiameter() const {
  const bool large = isActive() && (hovered_ || focused_ || dragPosition_);
  return large ? kMediaSliderThumbLarge : kMediaSliderThumbSmall;
}

double MgMediaSlider::thumbDiameter() const {
  // Linear between the two sizes: a transition value of 0.5 paints a 10 px thumb.
  return kMediaSliderThumbSmall +
         (kMediaSliderThumbLarge - kMediaSliderThumbSmall) * thumb_->value();
}

bool MgMediaSlider::showsFocusRing() const {
  return isActive() && focused_ && MgKeyboardMode::value();
}

QString MgMediaSlider::sliderValue() const {
  const Duration at = clampTo(config_.position, config_.duration);
  // Without a formatter the text is the plain microsecond count, so five seconds read as 5000000.
  return config_.valueFormatter ? config_.valueFormatter(at) : QString::number(at.count());
}

std::optional<QString> MgMediaSlider::sliderIncreasedValue() const {
  if (!isActive()) return std::nullopt;
  const Duration at =
      clampTo(clampTo(config_.position, config_.duration) + config_.step, config_.duration);
  return config_.valueFormatter ? config_.valueFormatter(at) : QString::number(at.count());
}

std::optional<QString> MgMediaSlider::sliderDecreasedValue() const {
  if (!isActive()) return std::nullopt;
  // The inner clamp pulls a stale position into range before the step. With a duration of 60 s, a
  // position of 70 s and a step of 5 s, this gives 55 s, where stepping from 70 s would give 60 s.
  const Duration at =
      clampTo(clampTo(config_.position, config_.duration) - config_.step, config_.duration);
  return config_.valueFormatter ? config_.valueFormatter(at) : QString::number(at.count());
}

void MgMediaSlider::sliderIncrease() {
  if (isActive()) seek(clampTo(config_.position, config_.duration) + config_.step);
}

void MgMediaSlider::sliderDecrease() {
  if (isActive()) seek(clampTo(config_.position, config_.duration) - config_.step);
}

QSize MgMediaSlider::sizeHint() const {
  return QSize(200, kHeight);
}

QSize MgMediaSlider::minimumSizeHint() const {
  return QSize(2 * kInset, kHeight);
}

// Taps, keys and accessibility actions all end here, so callers may pass sums below 0 or past the
// duration; the clamp cuts them to the range.
void MgMediaSlider::seek(Duration value) {
  if (!config_.onChanged) return;
  const auto onChanged = config_.onChanged;  // the caller may rebuild the slider
  onChanged(clampTo(value, config_.duration));
}

MgMediaSlider::Duration MgMediaSlider::pointerPosition(double x) const {
  return positionAt(x, width(), config_.duration, layoutDirection() == Qt::RightToLeft);
}

void MgMediaSlider::startDrag(double x) {
  dragPosition_ = pointerPosition(x);
  // dragPosition_ must be set before this call, as the choice of the large thumb depends on it.
  refreshLook();
  if (config_.onChangeStart) {
    // As in seek, the copy keeps the function alive if the callback calls setConfig and so
    // replaces config_.
    const auto callback = config_.onChangeStart;
    callback(*dragPosition_);
  }
}

void MgMediaSlider::updateDrag(double x) {
  // The start callback can end the drag through setConfig before the first update arrives here.
  if (!dragPosition_) return;
  dragPosition_ = pointerPosition(x);
  update();
  if (config_.onChange) {
    const auto callback = config_.onChange;
    callback(*dragPosition_);
  }
}

void MgMediaSlider::endDrag() {
  // A waiting press is dropped as well, so a release after a hide or a lost duration is not taken
  // for a tap.
  pressAt_.reset();
  if (!dragPosition_) return;
  // Emptied before refreshLook and the callback run: the thumb target then no longer counts the
  // drag, and an endDrag called from inside the callback returns early, so the end is reported
  // once.
  const Duration last = *std::exchange(dragPosition_, std::nullopt);
  refreshLook();
  if (config_.onChangeEnd) {
    const auto callback = config_.onChangeEnd;
    callback(last);
  }
}

void MgMediaSlider::refreshLook() {
  const bool active = isActive();
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  // NoFocus alone does not take the focus from a widget that already has it. clearFocus leads to
  // focusOutEvent and so to a nested refreshLook, which finds no focus left and goes no deeper.
  if (!active && hasFocus()) clearFocus();
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const double target = targetThumbDiameter() == kMediaSliderThumbLarge ? 1 : 0;
  // This also runs for each new position, so the animation starts only when the target differs
  // from the one already set.
  if (thumb_->target() != target) {
    thumb_->animateTo(target, isVisible() ? QfMotion::duration(this, kMediaSliderMotionMs) : 0);
  }
  update();
}

void MgMediaSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const bool active = isActive();
  const QfColor activeColor = active ? palette.icon() : palette.secondaryText();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double usable = std::max(0.0, width() - 2.0 * kInset);
  const double f = drawnFraction();
  const double middle = height() / 2.0;

  const QRectF track(kInset, middle - kMediaSliderTrackHeight / 2, usable, kMediaSliderTrackHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.secondaryText().withAlpha(0.35).toQColor());
  painter.drawRoundedRect(track, 2, 2);
  const double filled = usable * f;
  if (filled > 0) {
    const QRectF fill(rtl ? track.right() - filled : track.left(), track.top(), filled,
                      track.height());
    painter.setBrush(activeColor.toQColor());
    painter.drawRoundedRect(fill, 2, 2);
  }
  // The centre lies on the moving edge of the fill in both directions: at a width of 212 and f =
  // 0.25 that is x = 56, or x = 156 right to left.
  const double centre = kInset + usable * (rtl ? 1 - f : f);
  const double radius = thumbDiameter() / 2;
  painter.setBrush(activeColor.toQColor());
  painter.drawEllipse(QPointF(centre, middle), radius, radius);

  if (showsFocusRing()) {
    focusRingDecoration(this).paint(painter, QRectF(0, middle - kHeight / 2.0, width(), kHeight));
  }
}

void MgMediaSlider::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  refreshLook();
  QWidget::enterEvent(event);
}

void MgMediaSlider::leaveEvent(QEvent* event) {
  hovered_ = false;
  refreshLook();
  QWidget::leaveEvent(event);
}

void MgMediaSlider::mousePressEvent(QMouseEvent* event) {
  if (!isActive() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  pressAt_ = event->position().toPoint();
}

void MgMediaSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!isActive() || !(event->buttons() & Qt::LeftButton)) {
    event->ignore();
    return;
  }
  event->accept();
  if (dragPosition_) {
    updateDrag(event->position().x());
    return;
  }
  // A drag begins where the press was, once the pointer has moved far enough from it; a move
  // without a press of this slider is not a drag.
  if (pressAt_ && (event->position().toPoint() - *pressAt_).manhattanLength() >=
                      QApplication::startDragDistance()) {
    const double from = pressAt_->x();
    pressAt_.reset();
    startDrag(from);
    // The same move also reports the current position, so the distance covered before the drag
    // began is not lost.
    updateDrag(event->position().x());
  }
}

void MgMediaSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (dragPosition_) {
    endDrag();
    return;
  }
  if (!pressAt_ || !isActive()) return;
  pressAt_.reset();
  seek(pointerPosition(event->position().x()));
}

void MgMediaSlider::keyPressEvent(QKeyEvent* event) {
  if (!isActive() || holdsCommandKey(*event)) {
    event->ignore();
    return;
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const Duration at = clampTo(config_.position, config_.duration);
  switch (event->key()) {
    case Qt::Key_Home:
      seek(Duration(0));
      break;
    case Qt::Key_End:
      seek(config_.duration);
      break;
    case Qt::Key_Right:
      seek(rtl ? at - config_.step : at + config_.step);
      break;
    case Qt::Key_Left:
      seek(rtl ? at + config_.step : at - config_.step);
      break;
    default:
      // Up and Down come here too; an ignored key goes on to the parent widget.
      event->ignore();
      return;
  }
  event->accept();
}

void MgMediaSlider::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  refreshLook();
  QWidget::focusInEvent(event);
}

void MgMediaSlider::focusOutEvent(QFocusEvent* event) {
  focused_ = false;
  refreshLook();
  QWidget::focusOutEvent(event);
}

void MgMediaSlider::hideEvent(QHideEvent* event) {
  // Without this, dragPosition_ could still be set at the next show and hide the configured
  // position.
  endDrag();
  QWidget::hideEvent(event);
}

}  // namespace vellora::kit
