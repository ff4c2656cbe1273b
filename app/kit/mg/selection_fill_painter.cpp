/*
 * Fills and outlines the box in one call, between save and restore, so the caller's pen, brush and
 * render hints come back unchanged.
 */
#include "app/kit/mg/selection_fill_painter.h"

#include <QPainter>

namespace vellora::kit {

void SelectionFillPainter::paint(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(selectionFill.toQColor());
  QPen pen(accent.toQColor());
  pen.setWidthF(1);
  painter.setPen(pen);
  // The line is drawn inside the box.
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.restore();
}

}  // namespace vellora::kit
