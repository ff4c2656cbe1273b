/*
 * Paints the checkbox indicator and drives it from an animated progress value. The free function
 * does all the drawing from its arguments, so it can be used without the widget. The widget passes
 * it two separate inputs: the moving progress for the colours and the actual value for the mark.
 */
#include "app/kit/qf/checkbox.h"

#include "app/kit/qf/motion.h"

#include <QPainter>
#include <QPainterPath>

namespace vellora::kit {

namespace {

constexpr double kDrawnSide = 24;
constexpr double kCheckboxRadius = 6;
constexpr double kBorder = 1.5;
constexpr double kMarkSize = 18;
constexpr double kDisabledOpacity = 0.35;
constexpr int kCheckMs = 150;

}  // namespace

void paintQfCheckboxIndicator(QPainter& painter, const QRectF& box, double checked, bool showMark,
                              bool enabled, const QfPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Multiplying keeps an opacity the caller has already set on the painter.
  painter.setOpacity(painter.opacity() * (enabled ? 1.0 : kDisabledOpacity));
  painter.translate(box.topLeft());
  // From here on, all sizes are in units of a 24-unit box. In an 18-pixel box the scale is 0.75,
  // so the 1.5 border comes out 1.125 pixels wide.
  painter.scale(box.width() / kDrawnSide, box.height() / kDrawnSide);

  const QfColor fill = scaleOpacity(palette.accent(), checked);
  const QfColor border = palette.text().mixedToward(palette.accent(), checked);
  const QRectF outer(0, 0, kDrawnSide, kDrawnSide);
  QPainterPath shape;
  shape.addRoundedRect(outer, kCheckboxRadius, kCheckboxRadius);
  QPainterPath inner;
  // Reducing the radius by the border width, 6 - 1.5 = 4.5, keeps the ring equally thick around
  // the corners.
  inner.addRoundedRect(outer.adjusted(kBorder, kBorder, -kBorder, -kBorder),
                       kCheckboxRadius - kBorder, kCheckboxRadius - kBorder);
  painter.setPen(Qt::NoPen);
  if (fill.a > 0) {
    painter.setBrush(fill.toQColor());
    painter.drawPath(inner);
  }
  painter.setBrush(border.toQColor());
  painter.drawPath(shape.subtracted(inner));

  // The mark appears or disappears at once with the value, while fill and border are still
  // blending.
  if (showMark) {
    // A rounded check mark on a 24-unit glyph grid, drawn at 18 in the middle of the box.
    const double scale = kMarkSize / 24;
    // The margin is (24 - 18) / 2 = 3 and the glyph scale 0.75, so the mark's first point (5,
    // 12.5) lands at (6.75, 12.375).
    const QPointF origin((kDrawnSide - kMarkSize) / 2, (kDrawnSide - kMarkSize) / 2);
    QPainterPath mark;
    mark.moveTo(origin + QPointF(5, 12.5) * scale);
    mark.lineTo(origin + QPointF(9.5, 17) * scale);
    mark.lineTo(origin + QPointF(19, 7.5) * scale);
    QPen pen(palette.onAccent().toQColor(), 2.2 * scale, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
  }
  painter.restore();
}

// Progress starts at the end matching the value, so a box created checked does not animate in.
QfCheckbox::QfCheckbox(bool value, std::function<void(bool)> onChanged, QString label,
                       QWidget* parent)
    : QfCheckableRow(value, QSizeF(kIndicatorSide, kIndicatorSide), 4, parent),
      checked_(new QfTransition(this, value ? 1 : 0)) {
  setLabel(std::move(label));
  setOnChanged(std::move(onChanged));
  connect(checked_, &QfTransition::valueChanged, this, qOverload<>(&QWidget::update));
}

void QfCheckbox::showValue(bool value) {
  // Off screen there is nothing to show moving.
  checked_->animateTo(value ? 1 : 0, isVisible() ? QfMotion::duration(this, kCheckMs) : 0);
}

double QfCheckbox::indicatorOpacity() const {
  return (states() & MgState::disabled) ? kDisabledOpacity : 1.0;
}

void QfCheckbox::paintControl(QPainter& painter, const QRectF& control) {
  paintQfCheckboxIndicator(painter, control, checked_->value(), value(),
                           !(states() & MgState::disabled), QfPalette::of(this));
}

}  // namespace vellora::kit
