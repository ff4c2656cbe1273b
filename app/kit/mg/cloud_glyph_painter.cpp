/*
 * Builds the cloud as a single path from fractions of the given size: at 50 x 50 the first circle
 * is centred at (17, 23) with radius 10.
 */
#include "app/kit/mg/cloud_glyph_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace vellora::kit {

void CloudGlyphPainter::paint(QPainter& painter, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  QPainterPath glyph;
  glyph.addRoundedRect(QRectF(0.08 * w, 0.48 * h, 0.84 * w, 0.36 * h), 0.18 * h, 0.18 * h);
  const struct {
    double x, y, r;
  } circles[] = {
      {0.34 * w, 0.46 * h, 0.2 * w}, {0.56 * w, 0.38 * h, 0.26 * w}, {0.76 * w, 0.5 * h, 0.17 * w}};
  for (const auto& c : circles) glyph.addEllipse(QPointF(c.x, c.y), c.r, c.r);
  // The shapes overlap; Qt's default odd-even rule would leave holes where two of them meet.
  glyph.setFillRule(Qt::WindingFill);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(glyph, color.toQColor());
  painter.restore();
}

}  // namespace vellora::kit
