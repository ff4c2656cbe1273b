/*
 * Paints a square button holding one recoloured icon. The interactive base class supplies the
 * state flags, and each paint derives the overlay and the icon's colour from them, together with
 * the palette and settings found at that moment. Painting goes from the fill to the overlay to the
 * picture, so the overlay never tints the icon.
 */
#include "app/kit/qf/icon_button.h"

#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/settings.h"

#include <QPainter>

namespace vellora::kit {

namespace {

constexpr double kQfIconButtonRadius = 12;
constexpr double kDisabledAlpha = 0.38;

}  // namespace

QfIconButton::QfIconButton(QfIconPicture picture, QString label, std::function<void()> onPress,
                           bool filled, QfButtonSizeType size, QWidget* parent)
    : MgInteractive(parent),
      picture_(std::move(picture)),
      filled_(filled),
      side_(buttonSideLength(size)) {
  setButton(true);
  setSemanticsLabel(std::move(label));
  setOnPress(std::move(onPress));
  setFixedSize(side_, side_);
}

// The button's side is fixed at construction, so a new picture needs a repaint but no new layout.
void QfIconButton::setPicture(QfIconPicture picture) {
  picture_ = std::move(picture);
  update();
}

QfIconPicture QfIconButton::paintedPicture() const {
  const QfPalette& palette = QfPalette::of(this);
  const QfSettings& settings = QfSettings::of(this);
  QfColor color = palette.iconButtonForeground();
  if (states() & MgState::disabled) color = scaleOpacity(color, kDisabledAlpha);
  // The picture's own size is passed on as the box and also decides the 16-pixel choice: a 16 x 16
  // picture may switch to the small drawing, a 16 x 20 one may not, as its larger side counts.
  const QSizeF size = picture_.size();
  return qfIconsPicture(picture_, color, size.width(), size.height(), settings.preferIcons16,
                        settings.iconRendering);
}

std::optional<QfColor> QfIconButton::overlay() const {
  const QfPalette& palette = QfPalette::of(this);
  const MgStates current = states();
  // The first matching state wins. A button both hovered and pressed shows the pressed overlay,
  // and one both focused and hovered shows the hover colour.
  if (current & MgState::disabled) return std::nullopt;
  if (current & MgState::pressed) return palette.iconButtonForeground().withAlpha(0.1);
  if (current & MgState::hovered) return palette.iconButtonHover();
  if (current & MgState::focused) return palette.iconButtonForeground().withAlpha(0.1);
  return std::nullopt;
}

QSize QfIconButton::sizeHint() const {
  return QSize(side_, side_);
}

void QfIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  painter.setPen(Qt::NoPen);
  if (filled_) {
    painter.setBrush(QfPalette::of(this).iconButtonFill().toQColor());
    painter.drawRoundedRect(box, kQfIconButtonRadius, kQfIconButtonRadius);
  }
  if (const std::optional<QfColor> over = overlay()) {
    painter.setBrush(over->toQColor());
    painter.drawRoundedRect(box, kQfIconButtonRadius, kQfIconButtonRadius);
  }
  const QfIconPicture picture = paintedPicture();
  const QSizeF size = picture.size();
  // Centred by its own size: a 16-pixel picture in a 24-pixel button starts at 12 - 8 = 4 on both
  // axes.
  picture.paint(painter, QRectF(box.center().x() - size.width() / 2,
                                box.center().y() - size.height() / 2, size.width(), size.height()));
}

}  // namespace vellora::kit
