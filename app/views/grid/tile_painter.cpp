#include "app/views/grid/tile_painter.h"

#include "app/kit/mg/cloud_glyph_painter.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/tabular_text.h"
#include "app/kit/qf/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vellora::views {

namespace {

constexpr double kTileBadgeInset = 4;    // the badge bar's distance from the tile's edges
constexpr double kTileBadgeHeight = 20;  // a 16 px icon with 2 px above and below
constexpr double kTileBadgePadding = 4;  // left and right inside a box
constexpr double kTileBadgeSpacing = 4;  // between the duration and the cloud glyph
constexpr double kTileBadgeRadius = 4;
constexpr double kTileBadgeAlpha = 0.65;  // the dark background behind badge contents

void tilePainterFillRounded(QPainter& painter, const QRectF& box, double radius,
                            const QColor& color) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, color);
}

}  // namespace

kit::QfColor tileBackgroundOf(const kit::QfPalette& palette) {
  return palette.background().mixedToward(palette.text(), 0.08).withAlpha(1);
}

TilePainter::TilePainter(const QWidget* context) : context_(context) {
  const kit::QfPalette& palette = kit::QfPalette::of(context);
  const kit::QfPalette& dark = kit::QfPalette::standardDark();
  tileBackground_ = tileBackgroundOf(palette);
  accent_ = palette.accent();
  background_ = palette.background();
  secondaryText_ = palette.secondaryText();
  darkBackground_ = dark.background();
  darkText_ = dark.text();
  labelFont_ = kit::QfTypography::label13(context).toFont();
  durationFont_ = kit::QfTypography::body12(context).toFont();
}

QRectF TilePainter::markRect(const QRectF& tile) {
  return QRectF(tile.left() + kMarkInset, tile.top() + kMarkInset, kMarkSide, kMarkSide);
}

QRectF TilePainter::warningRect(const QRectF& tile) {
  const double side = 16 + 2 * 2;
  return QRectF(tile.right() - kWarningInset - side, tile.top() + kWarningInset, side, side);
}

void TilePainter::paint(QPainter& painter, const QRectF& tile, const TileLook& look,
                        TilePicture state, const QImage* picture) const {
  painter.save();
  painter.setClipRect(tile);
  painter.fillRect(tile, tileBackground_.toQColor());

  // 1. The content, dimmed when the file cannot be reached.
  if (look.unavailable) painter.setOpacity(kUnavailableOpacity);
  if (!look.canShowThumbnail) {
    paintPlaceholder(painter, tile, look.video, look.typeLabel);
  } else if (state == TilePicture::ready && picture) {
    painter.drawImage(tile.topLeft(), *picture);
  } else if (state == TilePicture::failed) {
    paintPlaceholder(painter, tile, look.video,
                     look.unavailable ? QStringLiteral("!") : look.typeLabel);
  }
  painter.setOpacity(1);

  // 2. The hover wash.
  if (look.hovered) painter.fillRect(tile, darkBackground_.withAlpha(0.12).toQColor());
  // 3. The badges along the bottom edge.
  if (look.video || look.favourite || look.cloudBadge) paintBadgeBar(painter, tile, look);
  // 4. The warning of an unavailable file.
  if (look.unavailable) paintWarning(painter, tile);
  // 5. The selection mark.
  if (look.selected || look.hovered || look.focused) paintMark(painter, tile, look.selected);
  // 6. The borders.
  if (look.selected || look.focused) paintBorders(painter, tile, look);
  painter.restore();
}

void TilePainter::paintPlaceholder(QPainter& painter, const QRectF& tile, bool video,
                                   const QString& label) const {
  painter.fillRect(tile, tileBackground_.toQColor());
  const QFontMetricsF metrics(labelFont_);
  const double iconSide = 20;
  const double spacing = 4;
  const double labelWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label);
  const double width = std::max(iconSide, labelWidth);
  const double height = iconSide + (label.isEmpty() ? 0 : spacing + metrics.height());
  const double scale =
      std::min({1.0, tile.width() / std::max(width, 1.0), tile.height() / std::max(height, 1.0)});
  painter.save();
  painter.translate(tile.center());
  painter.scale(scale, scale);
  const QRectF column(-width / 2, -height / 2, width, height);
  kit::paintQfIcon(painter,
                   QRectF(column.center().x() - iconSide / 2, column.top(), iconSide, iconSide),
                   video ? kit::QfIcons::videoCamera : kit::QfIcons::imageOff, iconSide,
                   secondaryText_, context_);
  if (!label.isEmpty()) {
    painter.setFont(labelFont_);
    painter.setPen(secondaryText_.toQColor());
    painter.drawText(
        QRectF(column.left(), column.top() + iconSide + spacing, width, metrics.height()),
        Qt::AlignCenter, label);
  }
  painter.restore();
}

TilePainter::BadgeBox TilePainter::durationBox(const QRectF& tile, const TileLook& look) const {
  if (!look.video && !look.cloudBadge) return {};
  const QFontMetricsF metrics(durationFont_);
  double content = look.video ? kit::tabularWidth(look.duration, metrics) : 0;
  if (look.cloudBadge) content += (look.video ? kTileBadgeSpacing : 0) + kCloudSide;
  const double width = content + 2 * kTileBadgePadding;
  const double right = tile.right() - kTileBadgeInset;
  const double bottom = tile.bottom() - kTileBadgeInset;
  // Room left of it: the whole bar, less the heart's box when there is one.
  double room = tile.width() - 2 * kTileBadgeInset;
  if (look.favourite) room -= kTileBadgeHeight + kTileBadgeSpacing;
  const double scale = std::clamp(room / width, 0.0, 1.0);
  return {QRectF(right - width, bottom - kTileBadgeHeight, width, kTileBadgeHeight), scale};
}

QRectF TilePainter::cloudRect(const QRectF& tile, const TileLook& look) const {
  if (!look.cloudBadge) return {};
  const BadgeBox box = durationBox(tile, look);
  // The glyph sits at the box's right end, and scales with the box about its bottom right.
  const QPointF corner = box.box.bottomRight();
  const QRectF glyph(box.box.right() - kTileBadgePadding - kCloudSide,
                     box.box.center().y() - kCloudSide / 2, kCloudSide, kCloudSide);
  return QRectF(corner + (glyph.topLeft() - corner) * box.scale, glyph.size() * box.scale);
}

void TilePainter::paintBadgeBar(QPainter& painter, const QRectF& tile, const TileLook& look) const {
  const QColor boxColor = darkBackground_.withAlpha(kTileBadgeAlpha).toQColor();
  const double bottom = tile.bottom() - kTileBadgeInset;
  if (look.favourite) {
    const QRectF box(tile.left() + kTileBadgeInset, bottom - kTileBadgeHeight, kTileBadgeHeight,
                     kTileBadgeHeight);
    tilePainterFillRounded(painter, box, kTileBadgeRadius, boxColor);
    kit::paintQfIcon(painter, box, kit::QfIcons::heartFilled, 16, darkText_, context_);
  }
  if (!look.video && !look.cloudBadge) return;
  const BadgeBox box = durationBox(tile, look);
  painter.save();
  painter.translate(box.box.bottomRight());
  painter.scale(box.scale, box.scale);
  painter.translate(-box.box.bottomRight());
  tilePainterFillRounded(painter, box.box, kTileBadgeRadius, boxColor);
  double x = box.box.left() + kTileBadgePadding;
  if (look.video) {
    const QFontMetricsF metrics(durationFont_);
    painter.setFont(durationFont_);
    painter.setPen(darkText_.toQColor());
    const double baseline = box.box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    kit::drawTabular(painter, QPointF(x, baseline), look.duration, metrics);
    x += kit::tabularWidth(look.duration, metrics) + kTileBadgeSpacing;
  }
  if (look.cloudBadge) {
    painter.translate(box.box.right() - kTileBadgePadding - kCloudSide,
                      box.box.center().y() - kCloudSide / 2);
    kit::CloudGlyphPainter{darkText_}.paint(painter, QSizeF(kCloudSide, kCloudSide));
  }
  painter.restore();
}

void TilePainter::paintWarning(QPainter& painter, const QRectF& tile) const {
  const QRectF box = warningRect(tile);
  tilePainterFillRounded(painter, box, 4, darkBackground_.withAlpha(kTileBadgeAlpha).toQColor());
  kit::paintQfIcon(painter, box, kit::QfIcons::warning, 16, darkText_, context_);
}

void TilePainter::paintMark(QPainter& painter, const QRectF& tile, bool selected) const {
  const QRectF mark = markRect(tile);
  const double border = 1.5;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring = mark.adjusted(border / 2, border / 2, -border / 2, -border / 2);
  if (selected) {
    painter.setPen(QPen(accent_.toQColor(), border));
    painter.setBrush(accent_.toQColor());
  } else {
    painter.setPen(QPen(darkText_.toQColor(), border));
    painter.setBrush(darkBackground_.withAlpha(0.45).toQColor());
  }
  painter.drawEllipse(ring);
  painter.restore();
  if (selected) kit::paintQfIcon(painter, mark, kit::QfIcons::success, 16, background_, context_);
}

void TilePainter::paintBorders(QPainter& painter, const QRectF& tile, const TileLook& look) const {
  const double width = look.selected ? 3 : 2;
  const QColor accent = accent_.toQColor();
  // Four bands inside the edge: exact pixels, no antialiasing.
  const auto frame = [&](const QRectF& r, double w, const QColor& color) {
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), w), color);
    painter.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), color);
    painter.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), color);
    painter.fillRect(QRectF(r.right() - w, r.top() + w, w, r.height() - 2 * w), color);
  };
  frame(tile, width, accent);
  if (look.selected && look.focused) {
    frame(tile.adjusted(3, 3, -3, -3), 1, background_.toQColor());
  }
}

}  // namespace vellora::views
