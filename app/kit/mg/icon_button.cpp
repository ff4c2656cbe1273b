/*
 * Draws a square button whose fill and icon colour are chosen from the interaction states. A state
 * change sends the new target fill to the state fill object and schedules a repaint, and painting
 * asks that object which colour to show at that moment. Presses, focus and hover come from the
 * base control, while the label is kept the same in the semantics and in the tooltip.
 */
#include "app/kit/mg/icon_button.h"

#include "app/kit/mg/state_fill.h"
#include "app/kit/mg/tooltip.h"

#include <QPainter>

namespace vellora::kit {

namespace {
constexpr double kIconButtonRadius = 6;
}

MgIconButton::MgIconButton(QfIcons icon, QString tooltip, std::function<void()> onPressed,
                           QWidget* parent)
    : MgInteractive(parent),
      icon_(icon),
      tooltip_(std::move(tooltip)),
      fill_(new MgStateFill(this)) {
  setButton(true);
  setSemanticsLabel(tooltip_);
  setLabelReplacesContent(true);
  setOnPress(std::move(onPressed));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The button carries its own label, so the tooltip is left out of what is announced.
  tooltipObject_ = new MgTooltip(this, tooltip_, std::nullopt, /*excludeFromSemantics=*/true);
}

MgIconButton::~MgIconButton() = default;

// The order of the tests decides when states overlap: a selected button that is also pressed gets
// the text colour at 10% rather than the selection fill.
std::optional<QfColor> MgIconButton::fillFor(const QfPalette& palette, MgStates states) {
  states = MgFills::shown(states);
  if (states & MgState::pressed) return palette.text().withAlpha(0.10);
  if (states & MgState::selected) return palette.selectionFill();
  if (states & MgState::hovered) return palette.text().withAlpha(0.06);
  return std::nullopt;
}

// Disabled is tested before selected, so a selected button without a press handler still gets the
// secondary colour.
QfColor MgIconButton::iconColorFor(const QfPalette& palette, MgStates states) {
  if (states & MgState::disabled) return palette.secondaryText();
  if (states & MgState::selected) return palette.text();
  return palette.icon();
}

void MgIconButton::setIcon(QfIcons icon) {
  if (icon == icon_) return;
  icon_ = icon;
  update();
}

void MgIconButton::setTooltip(QString tooltip) {
  if (tooltip == tooltip_) return;
  tooltip_ = std::move(tooltip);
  setSemanticsLabel(tooltip_);
  // The pointer is a QPointer and reads null once the tooltip object has been destroyed.
  if (tooltipObject_) tooltipObject_->setLabel(tooltip_);
}

void MgIconButton::setShortcut(std::optional<PlatformShortcut> shortcut) {
  if (tooltipObject_) tooltipObject_->setShortcut(std::move(shortcut));
}

void MgIconButton::setButtonSize(int size, int iconSize) {
  size_ = size;
  iconSize_ = iconSize;
  // With a fixed size policy the layout takes the size from sizeHint(), so it must be told to ask
  // again.
  updateGeometry();
  update();
}

std::optional<QfColor> MgIconButton::paintedFill() const {
  // No fill is passed on as a default colour, and a result without alpha is turned back into none
  // so that painting skips the rectangle.
  const QfColor shown = fill_->painted(fillFor(QfPalette::of(this), states()).value_or(QfColor{}));
  if (shown.a <= 0) return std::nullopt;
  return shown;
}

void MgIconButton::onStatesChanged(MgStates states) {
  fill_->moveTo(fillFor(QfPalette::of(this), states).value_or(QfColor{}));
  // The base call schedules the repaint.
  MgInteractive::onStatesChanged(states);
}

QSize MgIconButton::sizeHint() const {
  return QSize(size_, size_);
}

QSize MgIconButton::minimumSizeHint() const {
  return sizeHint();
}

void MgIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QfPalette& palette = QfPalette::of(this);
  const MgStates s = states();
  const QRectF box = rect();
  if (const std::optional<QfColor> fill = paintedFill()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill->toQColor());
    painter.drawRoundedRect(box, kIconButtonRadius, kIconButtonRadius);
  }
  paintQfIcon(painter, box, icon_, iconSize_, iconColorFor(palette, s), this);
  // The ring is painted last so that it lies over the fill and the icon.
  if (s & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kIconButtonRadius)).paint(painter, box);
  }
}

}  // namespace vellora::kit
