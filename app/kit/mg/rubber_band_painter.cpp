/*
 * Draws a translucent rectangle with an outline, cut to a given area, and restores the painter's
 * state afterwards.
 */
#include "app/kit/mg/rubber_band_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace vellora::kit {

void RubberBandPainter::paint(QPainter& painter, const QRectF& area) const {
  if (!band) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(area);
  QPainterPath fillPath;
  fillPath.addRoundedRect(*band, 2, 2);
  painter.fillPath(fillPath, color.withAlpha(0.12).toQColor());
  QPainterPath edge;
  // The half-pixel inset keeps the 1 px stroke inside the filled rectangle instead of straddling
  // its border.
  edge.addRoundedRect(band->adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  painter.strokePath(edge, QPen(color.toQColor(), 1));
  painter.restore();
}

}  // namespace vellora::kit
