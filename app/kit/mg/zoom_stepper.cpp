/*
 * Draws a row of small bars, one per step, filled up to the current index, and lets the user pick
 * a step by mouse, keyboard or accessibility action. These inputs all end in setIndex(), which
 * does not store the index but reports it through onChanged; the display follows when the owner
 * calls setConfig(). Painting and hit testing share cellRect(), so what is drawn and what is
 * clicked match in both layout directions. fills_ holds one hover fill per step and must keep pace
 * with the count.
 */
#include "app/kit/mg/zoom_stepper.h"

#include "app/kit/mg/keyboard_mode.h"
#include "app/kit/mg/state_fill.h"
#include "app/kit/qf/palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vellora::kit {

namespace {

constexpr double kZoomStepperBoxWidth = 16;
constexpr double kZoomStepperBoxHeight = 20;
constexpr double kZoomStepperBarWidth = 8;
constexpr double kZoomStepperBarHeight = 12;

QString stepText(int step, int count) {
  return QString::number(step) + QLatin1Char('/') + QString::number(count);
}

}  // namespace

MgZoomStepper::MgZoomStepper(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  installSliderAccessibility();
  setFocusPolicy(Qt::TabFocus);
  // Without tracking, move events would come only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(config_.label);
  MgKeyboardMode::installHooks();
  // The focus ring depends on the keyboard mode, so a change of mode needs a repaint.
  connect(&MgKeyboardMode::instance(), &MgKeyboardMode::changed, this,
          qOverload<>(&QWidget::update));
  syncFills();
}

MgZoomStepper::~MgZoomStepper() = default;

void MgZoomStepper::setConfig(Config config) {
  const bool resized = config.count != config_.count;
  config_ = std::move(config);
  setAccessibleName(config_.label);
  if (resized) {
    // A hovered step that no longer exists is forgotten: step 4 goes when the count drops from 5
    // to 3.
    if (hovered_ && *hovered_ >= config_.count) hovered_.reset();
    // Must come before the next paint, which reads fills_ at every step below the count.
    syncFills();
    updateGeometry();
  }
  update();
  QAccessibleValueChangeEvent event(this, sliderValue());
  QAccessible::updateAccessibility(&event);
}

// Adds or removes fills at the end only, so the remaining steps keep theirs. A negative count is
// treated as zero.
void MgZoomStepper::syncFills() {
  const auto count = static_cast<std::size_t>(std::max(0, config_.count));
  while (fills_.size() > count) {
    delete fills_.back();
    fills_.pop_back();
  }
  while (fills_.size() < count) fills_.push_back(new MgStateFill(this));
}

QRect MgZoomStepper::cellRect(int step) const {
  // Right to left mirrors the slots: with 5 steps, step 0 sits in slot 4. The formula is its own
  // inverse, so step 4 sits in slot 0.
  const int slot = layoutDirection() == Qt::RightToLeft ? config_.count - 1 - step : step;
  const int top = (height() - kCellHeight) / 2;
  return QRect(slot * kCellWidth, top, kCellWidth, kCellHeight);
}

bool MgZoomStepper::showsFocusRing() const {
  return focused_ && MgKeyboardMode::value();
}

void MgZoomStepper::setIndex(int requested) {
  // std::clamp needs an upper bound no lower than 0, so an empty stepper leaves first.
  if (config_.count <= 0) return;
  const int next = std::clamp(requested, 0, config_.count - 1);
  // Asking for the current step reports nothing, so a key pressed at either end does not call the
  // owner.
  if (next == config_.index || !config_.onChanged) return;
  const auto onChanged = config_.onChanged;  // the caller may rebuild the stepper
  onChanged(next);
}

// Steps are spoken from 1: index 2 of 5 reads "3/5", the increased value "4/5" and the decreased
// value "2/5".
QString MgZoomStepper::sliderValue() const {
  return stepText(config_.index + 1, config_.count);
}

std::optional<QString> MgZoomStepper::sliderIncreasedValue() const {
  // No value at the last step says that there is nothing further to reach.
  if (config_.index >= config_.count - 1) return std::nullopt;
  return stepText(config_.index + 2, config_.count);
}

std::optional<QString> MgZoomStepper::sliderDecreasedValue() const {
  if (config_.index <= 0) return std::nullopt;
  return stepText(config_.index, config_.count);
}

void MgZoomStepper::sliderIncrease() {
  setIndex(config_.index + 1);
}

void MgZoomStepper::sliderDecrease() {
  setIndex(config_.index - 1);
}

QSize MgZoomStepper::sizeHint() const {
  return QSize(std::max(0, config_.count) * kCellWidth, kCellHeight);
}

QSize MgZoomStepper::minimumSizeHint() const {
  return sizeHint();
}

std::optional<int> MgZoomStepper::stepAt(QPoint point) const {
  for (int step = 0; step < config_.count; ++step) {
    if (cellRect(step).contains(point)) return step;
  }
  return std::nullopt;
}

void MgZoomStepper::setHovered(std::optional<int> step) {
  if (hovered_ == step) return;
  hovered_ = step;
  // Every fill gets its target, so the step just left fades out as the new one lights up.
  for (std::size_t i = 0; i < fills_.size(); ++i) {
    const bool over = hovered_ == static_cast<int>(i);
    fills_[i]->moveTo(over ? MgFills::hover(this) : QfColor{});
  }
  update();
}

void MgZoomStepper::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  for (int step = 0; step < config_.count; ++step) {
    const QRectF cell = cellRect(step);
    const QPointF centre = cell.center();
    const bool over = hovered_ == step;
    const QfColor fill =
        fills_[static_cast<std::size_t>(step)]->painted(over ? MgFills::hover(this) : QfColor{});
    // The hover box is drawn first, so the bar lies on top of it.
    if (fill.a > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill.toQColor());
      painter.drawRoundedRect(
          QRectF(centre.x() - kZoomStepperBoxWidth / 2, centre.y() - kZoomStepperBoxHeight / 2,
                 kZoomStepperBoxWidth, kZoomStepperBoxHeight),
          4, 4);
    }
    // The current step counts as reached: index 2 fills three bars and leaves the later ones as
    // outlines.
    const bool reached = step <= config_.index;
    const QfColor border = reached ? palette.icon() : palette.secondaryText();
    // The 1 px border sits inside the 8 × 12 bar.
    const QRectF bar(centre.x() - kZoomStepperBarWidth / 2 + 0.5,
                     centre.y() - kZoomStepperBarHeight / 2 + 0.5, kZoomStepperBarWidth - 1,
                     kZoomStepperBarHeight - 1);
    painter.setPen(QPen(border.toQColor(), 1));
    painter.setBrush(reached ? QBrush(palette.icon().toQColor()) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(bar, 1.5, 1.5);
  }
  if (showsFocusRing()) {
    focusRingDecoration(this).paint(
        painter, QRectF(0, (height() - kCellHeight) / 2.0, width(), kCellHeight));
  }
}

void MgZoomStepper::mouseMoveEvent(QMouseEvent* event) {
  setHovered(stepAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void MgZoomStepper::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // A press only remembers its step, or none between or outside cells; the choice is made on
  // release.
  pressed_ = stepAt(event->position().toPoint());
}

void MgZoomStepper::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Cleared before setIndex() runs the owner's callback, so no old press is left for a later
  // release.
  const std::optional<int> pressed = std::exchange(pressed_, std::nullopt);
  // Releasing over another step cancels the click.
  if (pressed && pressed == stepAt(event->position().toPoint())) setIndex(*pressed);
}

void MgZoomStepper::leaveEvent(QEvent* event) {
  setHovered(std::nullopt);
  QWidget::leaveEvent(event);
}

void MgZoomStepper::keyPressEvent(QKeyEvent* event) {
  // Shift is not in the mask, so a plus typed with Shift still works; the other combinations are
  // left to shortcuts.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    event->ignore();
    return;
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int index = config_.index;
  switch (event->key()) {
    case Qt::Key_Home:
      setIndex(0);
      break;
    case Qt::Key_End:
      setIndex(config_.count - 1);
      break;
    case Qt::Key_Down:
    case Qt::Key_Minus:  // the keypad's minus too
      setIndex(index - 1);
      break;
    case Qt::Key_Up:
    case Qt::Key_Plus:
    // Equal shares the plus key on many keyboards, so zooming in works there without Shift.
    case Qt::Key_Equal:
      setIndex(index + 1);
      break;
    case Qt::Key_Left:
      // Left and Right follow the mirrored bars, while Up and Down mean the same in both
      // directions.
      setIndex(rtl ? index + 1 : index - 1);
      break;
    case Qt::Key_Right:
      setIndex(rtl ? index - 1 : index + 1);
      break;
    default:
      event->ignore();
      return;
  }
  // A known key is accepted even when the index is already at its end, so it does not travel on to
  // the parent and, say, scroll it.
  event->accept();
}

void MgZoomStepper::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  update();
  QWidget::focusInEvent(event);
}

void MgZoomStepper::focusOutEvent(QFocusEvent* event) {
  focused_ = false;
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace vellora::kit
