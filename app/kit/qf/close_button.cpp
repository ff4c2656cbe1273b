/*
 * A small round button whose look is derived from the base widget's interaction states at each
 * paint. The constructor hands label and press handler to the base, and painting layers fill, icon
 * and focus ring in that order.
 */
#include "app/kit/qf/close_button.h"

#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"

#include <QPainter>

namespace vellora::kit {

QfCloseButton::QfCloseButton(QString label, std::function<void()> onPress, QWidget* parent)
    : MgInteractive(parent) {
  setButton(true);
  setLabelReplacesContent(true);
  // Qt's tooltip stands in for the kit tooltip, which is drawn by the kit's own tooltip layer.
  setToolTip(label);
  // The label is moved away here, so the tooltip has to be set before this.
  setSemanticsLabel(std::move(label));
  setOnPress(std::move(onPress));
  setFixedSize(kSide, kSide);
}

QfColor QfCloseButton::fill() const {
  const QfColor text = QfPalette::of(this).text();
  const MgStates current = states();
  // Pressed is tested first because a pressed button is usually hovered too, and the stronger fill
  // should win.
  if (current & MgState::pressed) return text.withAlpha(0.1);
  if (current & MgState::hovered) return text.withAlpha(0.06);
  return QfColor{};
}

void QfCloseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  if (const QfColor f = fill(); f.a > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(f.toQColor());
    painter.drawEllipse(box);
  }
  paintQfIcon(painter, box, QfIcons::close, 16, QfPalette::iconColorOf(this), this);
  if (states() & MgState::focused) {
    focusRingDecoration(this, QfCornerRadii::all(kSide / 2.0)).paint(painter, box);
  }
}

}  // namespace vellora::kit
