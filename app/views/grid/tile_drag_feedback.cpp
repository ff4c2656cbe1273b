/*
 * Paints the drag picture from back to front on a transparent image: the thumbnails, each with
 * shadow, cropped picture and outline, then the count badge. All positions are in logical pixels;
 * the image carries the device pixel ratio, so the painter does the scaling.
 */
#include "app/views/grid/tile_drag_feedback.h"

#include "app/kit/mg/soft_shadow.h"
#include "app/kit/qf/count_badge.h"
#include "app/kit/qf/palette.h"
#include "app/views/grid/tile_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellora::views {

QString TileDragFeedback::countText(qint64 count) {
  return kit::QfCountBadge::textFor(count, kMaxCount);
}

QImage TileDragFeedback::paint(const QList<QImage>& pictures, qint64 count, QWidget* context,
                               double devicePixelRatio) {
  // A ratio below 1 counts as 1. At 1.5 the image has 138 × 132 pixels.
  const double dpr = std::max(devicePixelRatio, 1.0);
  QImage image(QSize(int(std::ceil(kWidth * dpr)), int(std::ceil(kHeight * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  const kit::QfPalette& palette = kit::QfPalette::of(context);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const int shown = std::min<int>(int(pictures.size()), kMaxThumbnails);
  // The last first, so that the first item lies on top.
  for (int k = shown - 1; k >= 0; --k) {
    const QRectF box = thumbnailRect(k);
    kit::paintSoftShadow(painter, box, 4, kit::QfColor::fromArgb32(0x33000000), 0, 6);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(box, tileBackgroundOf(palette).toQColor());
    const QImage& picture = pictures[k];
    if (!picture.isNull()) {
      // Cover the square, centred.
      const QSizeF size = picture.deviceIndependentSize();
      // The larger ratio fills both sides and the clip cuts the rest: a 128 × 64 picture gets
      // scale 1 and loses 32 px on the left and right.
      const double scale = std::max(box.width() / size.width(), box.height() / size.height());
      const QSizeF drawn = size * scale;
      painter.drawImage(QRectF(box.center() - QPointF(drawn.width(), drawn.height()) / 2, drawn),
                        picture);
    }
    painter.restore();
    painter.strokePath(
        [&] {
          QPainterPath edge;
          // The 2 px pen reaches 1 px to either side of its path, so this inset keeps the outline
          // inside the box.
          edge.addRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
          return edge;
        }(),
        QPen(palette.background().toQColor(), 2));
  }
  kit::QfCountBadge badge(count, kMaxCount, QString(), context);
  // The badge is never shown on screen, so it is given its size by hand before it is rendered.
  badge.hide();
  badge.resize(badge.sizeHint());
  badge.render(&painter, QPoint(kWidth - badge.width(), kHeight - badge.height()), QRegion(),
               QWidget::DrawChildren);
  return image;
}

}  // namespace vellora::views
