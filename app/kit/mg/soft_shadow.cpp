/*
 * Imitates a blur by stacking eight faint rounded boxes from the largest to the smallest, so that
 * the alpha builds up toward the middle.
 */
#include "app/kit/mg/soft_shadow.h"

#include <QPainter>

namespace vellora::kit {

void paintSoftShadow(QPainter& painter, const QRectF& box, double radius, QfColor color,
                     double offsetY, double blur) {
  constexpr int kSteps = 8;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor ring = color.toQColor();
  ring.setAlphaF(ring.alphaF() / kSteps);
  painter.setBrush(ring);
  const QRectF moved = box.translated(0, offsetY);
  for (int step = kSteps; step >= 1; --step) {
    // Blur 16 gives spreads of 8, 7, down to 1 px; the radius grows by the same amount, which
    // keeps the outlines parallel.
    const double spread = blur / 2 * step / kSteps;
    painter.drawRoundedRect(moved.adjusted(-spread, -spread, spread, spread), radius + spread,
                            radius + spread);
  }
  painter.restore();
}

}  // namespace vellora::kit
