/*
 * Fills and strokes a dashed rounded box, leaving the caller's painter state as it was.
 */
#include "app/kit/mg/drop_target_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vellora::kit {

void DropTargetPainter::paint(QPainter& painter, const QRectF& area) const {
  // The stroke reaches 1 px outside this box, which leaves 1 px free inside the area.
  const QRectF box = area.adjusted(kInset, kInset, -kInset, -kInset);
  QPainterPath outline;
  outline.addRoundedRect(box, kRadius, kRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(outline, fill.toQColor());
  QPen pen(stroke.toQColor(), kStrokeWidth);
  // Qt counts dash lengths in pen widths.
  pen.setDashPattern({kDash / kStrokeWidth, kGap / kStrokeWidth});
  pen.setDashOffset(0);
  pen.setCapStyle(Qt::FlatCap);
  painter.strokePath(outline, pen);
  painter.restore();
}

}  // namespace vellora::kit
