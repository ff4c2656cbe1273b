/*
 * Draws a fixed square button straight from its current interaction states, so its fill changes at
 * once instead of moving over time, with the icon above the fill and the focus ring last.
 */
#include "app/kit/mg/close_icon_button.h"

#include "app/kit/mg/tooltip.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"

#include <QPainter>

namespace vellora::kit {

MgCloseIconButton::MgCloseIconButton(QString label, std::function<void()> onPress, QWidget* parent)
    : MgInteractive(parent) {
  setButton(true);
  setLabelReplacesContent(true);
  setSemanticsLabel(label);
  setOnPress(std::move(onPress));
  setFixedSize(kSide, kSide);
  // The tooltip comes last because it takes the label by move; the accessible name has to be set
  // from it before that.
  new MgTooltip(this, std::move(label), std::nullopt, true);
}

QfColor MgCloseIconButton::fill() const {
  const QfColor text = QfPalette::of(this).text();
  const MgStates current = states();
  // Pressed is tested first, since a pressed button is usually hovered too and must then get 0.10,
  // not 0.06.
  if (current & MgState::pressed) return text.withAlpha(0.10);
  if (current & MgState::hovered) return text.withAlpha(0.06);
  return QfColor{};
}

void MgCloseIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  QfBoxDecoration{fill(), QfColor{}, 0, QfCornerRadii::all(6)}.paint(painter, box);
  paintQfIcon(painter, box, QfIcons::close, 16, QfPalette::iconColorOf(this), this);
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(6)).paint(painter, box);
  }
}

}  // namespace vellora::kit
