/*
 * Draws a rounded track and, over it, a fill placed by fraction and reading direction, leaving the
 * painter's state as it was.
 */
#include "app/kit/mg/progress_track_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace vellora::kit {

void ProgressTrackPainter::paint(QPainter& painter, const QSizeF& size) const {
  const double w = size.width();
  const double h = size.height();
  const double radius = h / 2;
  QPainterPath trackPath;
  trackPath.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(trackPath, track.toQColor());

  const double start = progress ? 0.0 : kBusyStart;
  const double end = progress ? progress() : kBusyEnd;
  if (start < end) {
    // Mirrored for right-to-left: with w 200 and end 0.25, the fill covers 150 to 200.
    const double left = direction == Qt::RightToLeft ? (1 - end) * w : start * w;
    QPainterPath fillPath;
    fillPath.addRoundedRect(QRectF(left, 0, (end - start) * w, h), radius, radius);
    // A fill narrower than the track's height has sharper ends than the track; the clip keeps them
    // inside the pill.
    painter.setClipPath(trackPath);
    painter.fillPath(fillPath, fill.toQColor());
  }
  painter.restore();
}

}  // namespace vellora::kit
