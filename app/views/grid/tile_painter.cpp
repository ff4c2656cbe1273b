/*
 * Paints a grid tile in fixed layers, each over the one before: content, hover wash, badges,
 * warning, selection mark, borders. Colours, fonts and the device pixel ratio are taken from the
 * context widget once, at construction, so a painter made before a theme change keeps the old
 * ones. The small decorations go through blit, which either draws them directly or keeps them as
 * pixmaps in a sprite cache. The geometry of the duration box is worked out in one place for both
 * painting and cloudRect, so the two agree.
 */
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
#include <cmath>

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

// The alpha is forced to 1 so that the fill hides whatever lies behind the tile.
kit::QfColor tileBackgroundOf(const kit::QfPalette& palette) {
  return palette.background().mixedToward(palette.text(), 0.08).withAlpha(1);
}

// `context` must not be null. The sprite cache belongs to the caller and must outlive the
// painter's use of it; a null one turns caching off.
TilePainter::TilePainter(const QWidget* context, QHash<QString, QPixmap>* sprites)
    : context_(context), sprites_(sprites), devicePixelRatio_(context->devicePixelRatioF()) {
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
  // Sprites hold finished pixels, so the palette colours they use are part of their keys. These
  // two are the ones taken from the context's palette; the other sprite colours come from the
  // standard dark palette.
  spriteColours_ = accent_.hex() + background_.hex();
}

QRectF TilePainter::markRect(const QRectF& tile) {
  return QRectF(tile.left() + kMarkInset, tile.top() + kMarkInset, kMarkSide, kMarkSide);
}

QRectF TilePainter::warningRect(const QRectF& tile) {
  // A 16 px icon with 2 px of padding on each side.
  const double side = 16 + 2 * 2;
  return QRectF(tile.right() - kWarningInset - side, tile.top() + kWarningInset, side, side);
}

void TilePainter::paint(QPainter& painter, const QRectF& tile, const TileLook& look,
                        TilePicture state, const QImage* picture) const {
  painter.save();
  // The thumbnail is drawn at its own size from the tile's top left, so this clip is what keeps a
  // larger one from running into the neighbours.
  painter.setClipRect(tile);
  painter.fillRect(tile, tileBackground_.toQColor());

  // 1. The content, dimmed when the file cannot be reached.
  if (look.unavailable) painter.setOpacity(kUnavailableOpacity);
  // A tile that can have no thumbnail shows its placeholder whatever the picture's state.
  // Otherwise a state other than ready or failed, or ready with a null picture, leaves the plain
  // background filled above.
  if (!look.canShowThumbnail) {
    paintPlaceholder(painter, tile, look.video, look.typeLabel);
  } else if (state == TilePicture::ready && picture) {
    painter.drawImage(tile.topLeft(), *picture);
  } else if (state == TilePicture::failed) {
    paintPlaceholder(painter, tile, look.video,
                     look.unavailable ? QStringLiteral("!") : look.typeLabel);
  }
  // The layers from here on keep their full strength on a dimmed tile, so the warning and the mark
  // stay readable.
  painter.setOpacity(1);

  // 2. The hover wash.
  if (look.hovered) painter.fillRect(tile, darkBackground_.withAlpha(0.12).toQColor());
  // 3. The badges along the bottom edge.
  if (look.video || look.favourite || look.cloudBadge) paintBadgeBar(painter, tile, look);
  // 4. The warning of an unavailable file.
  if (look.unavailable) {
    blit(painter, QStringLiteral("warning"), warningRect(tile), warningRect(tile).size(),
         [this](QPainter& p, const QRectF& box) { paintWarning(p, box); });
  }
  // 5. The selection mark.
  if (look.selected || look.hovered || look.focused) {
    const bool selected = look.selected;
    // The two looks need separate keys, since a cached sprite is reused for its key without being
    // drawn again.
    blit(painter, selected ? QStringLiteral("mark-on") : QStringLiteral("mark-off"), markRect(tile),
         QSizeF(kMarkSide, kMarkSide),
         [this, selected](QPainter& p, const QRectF& mark) { paintMark(p, mark, selected); });
  }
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
  // The column shrinks to fit but is never enlarged: one of 60 × 40 in a 30 × 30 tile gets min(1,
  // 0.5, 0.75) = 0.5.
  const double scale =
      std::min({1.0, tile.width() / std::max(width, 1.0), tile.height() / std::max(height, 1.0)});
  painter.save();
  painter.translate(tile.center());
  painter.scale(scale, scale);
  // The origin is now the tile's centre, so a column laid out around zero stays centred at any
  // scale.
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

// Gives the box at full size, with the scale that makes it fit. Callers must apply the scale
// themselves, about the box's bottom-right corner.
TilePainter::BadgeBox TilePainter::durationBox(const QRectF& tile, const TileLook& look) const {
  if (!look.video && !look.cloudBadge) return {};
  const QFontMetricsF metrics(durationFont_);
  double content = look.video ? kit::tabularWidth(look.duration, metrics) : 0;
  // The spacing counts only between a duration and a glyph; a glyph on its own gets none.
  if (look.cloudBadge) content += (look.video ? kTileBadgeSpacing : 0) + kCloudSide;
  const double width = content + 2 * kTileBadgePadding;
  const double right = tile.right() - kTileBadgeInset;
  const double bottom = tile.bottom() - kTileBadgeInset;
  // Room left of it: the whole bar, less the heart's box when there is one.
  double room = tile.width() - 2 * kTileBadgeInset;
  if (look.favourite) room -= kTileBadgeHeight + kTileBadgeSpacing;
  // On a 60 px tile the bar has 52 px and a heart takes 24 of them, so a box 56 px wide gets 28 /
  // 56 = 0.5. A tile without any room gives 0.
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
  // Distances from the corner shrink with the scale: a glyph starting 20 px left of it starts 10
  // px left at scale 0.5, matching what paintBadgeBar draws.
  return QRectF(corner + (glyph.topLeft() - corner) * box.scale, glyph.size() * box.scale);
}

void TilePainter::paintBadgeBar(QPainter& painter, const QRectF& tile, const TileLook& look) const {
  const double bottom = tile.bottom() - kTileBadgeInset;
  if (look.favourite) {
    // The heart keeps its full size on narrow tiles; durationBox sets its room aside and only the
    // other box shrinks.
    const QRectF box(tile.left() + kTileBadgeInset, bottom - kTileBadgeHeight, kTileBadgeHeight,
                     kTileBadgeHeight);
    blit(painter, QStringLiteral("heart"), box, box.size(), [this](QPainter& p, const QRectF& r) {
      tilePainterFillRounded(p, r, kTileBadgeRadius,
                             darkBackground_.withAlpha(kTileBadgeAlpha).toQColor());
      kit::paintQfIcon(p, r, kit::QfIcons::heartFilled, 16, darkText_, context_);
    });
  }
  if (!look.video && !look.cloudBadge) return;
  const BadgeBox box = durationBox(tile, look);
  // Scaled down about its bottom-right corner when the tile is too narrow.
  const QSizeF shown = box.box.size() * box.scale;
  const QRectF target(box.box.bottomRight() - QPointF(shown.width(), shown.height()), shown);
  // The scale is not in the key because the sprite is drawn at the box's full size and shrunk when
  // it is blitted, so one sprite serves narrow and wide tiles. The lambda may hold `look` by
  // reference, as blit calls it before returning.
  blit(painter,
       QStringLiteral("badge|") + look.duration +
           (look.cloudBadge ? QStringLiteral("|c") : QString()),
       target, box.box.size(),
       [this, &look](QPainter& p, const QRectF& r) { paintDurationBox(p, r, look); });
}

void TilePainter::paintDurationBox(QPainter& painter, const QRectF& box,
                                   const TileLook& look) const {
  tilePainterFillRounded(painter, box, kTileBadgeRadius,
                         darkBackground_.withAlpha(kTileBadgeAlpha).toQColor());
  if (look.video) {
    const QFontMetricsF metrics(durationFont_);
    painter.setFont(durationFont_);
    painter.setPen(darkText_.toQColor());
    // Centres the span from ascent to descent: with an ascent of 11 and a descent of 3 the
    // baseline lies 4 px below the centre, and the text reaches 7 px above and below it.
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    kit::drawTabular(painter, QPointF(box.left() + kTileBadgePadding, baseline), look.duration,
                     metrics);
  }
  if (look.cloudBadge) {
    painter.save();
    // Must stay in step with the glyph rectangle in cloudRect, which reports where this glyph
    // lies.
    painter.translate(box.right() - kTileBadgePadding - kCloudSide,
                      box.center().y() - kCloudSide / 2);
    kit::CloudGlyphPainter{darkText_}.paint(painter, QSizeF(kCloudSide, kCloudSide));
    painter.restore();
  }
}

// Draws a decoration of logical size `size` into `target`, scaled where the two differ. With a
// cache, `draw` runs only when the key is not found, so anything that changes its result has to be
// in `key`.
void TilePainter::blit(QPainter& painter, const QString& key, const QRectF& target, QSizeF size,
                       const std::function<void(QPainter&, const QRectF&)>& draw) const {
  if (!sprites_) {
    // Without a cache, a decoration at its natural size is drawn in place and needs no transform.
    if (target.size() == size) {
      draw(painter, target);
      return;
    }
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width(), target.height() / size.height());
    draw(painter, QRectF(QPointF(), size));
    painter.restore();
    return;
  }
  const QString tagged = spriteColours_ + key;
  auto it = sprites_->find(tagged);
  if (it == sprites_->end()) {
    // Rounded up so that a fractional size loses no edge: 20.3 px at a ratio of 1.5 is 30.45,
    // which takes 31 pixels.
    QPixmap sprite(QSize(int(std::ceil(size.width() * devicePixelRatio_)),
                         int(std::ceil(size.height() * devicePixelRatio_))));
    sprite.setDevicePixelRatio(devicePixelRatio_);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    draw(p, QRectF(QPointF(), size));
    // Ends the drawing before the pixmap is copied into the cache.
    p.end();
    it = sprites_->insert(tagged, sprite);
  }
  // The source rectangle is in the pixmap's own pixels, hence the ratio. It stops at the unrounded
  // size, so the strip added by rounding up does not squeeze the picture.
  painter.drawPixmap(
      target, *it,
      QRectF(0, 0, size.width() * devicePixelRatio_, size.height() * devicePixelRatio_));
}

void TilePainter::paintWarning(QPainter& painter, const QRectF& box) const {
  tilePainterFillRounded(painter, box, 4, darkBackground_.withAlpha(kTileBadgeAlpha).toQColor());
  kit::paintQfIcon(painter, box, kit::QfIcons::warning, 16, darkText_, context_);
}

void TilePainter::paintMark(QPainter& painter, const QRectF& mark, bool selected) const {
  const double border = 1.5;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the ellipse's path, so an inset of half its width, 0.75 px, keeps the
  // ring inside the mark.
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
  // Comes after the disc, which is filled with the accent and would cover the icon.
  if (selected) kit::paintQfIcon(painter, mark, kit::QfIcons::success, 16, background_, context_);
}

void TilePainter::paintBorders(QPainter& painter, const QRectF& tile, const TileLook& look) const {
  // The selection's width wins when a tile is both selected and focused; focus alone gets 2 px.
  const double width = look.selected ? 3 : 2;
  const QColor accent = accent_.toQColor();
  // Four bands inside the edge: exact pixels, no antialiasing.
  const auto frame = [&](const QRectF& r, double w, const QColor& color) {
    // The top and bottom bands take the full width and the side bands fit between them, so no
    // corner is painted twice, which would show with a translucent colour.
    painter.fillRect(QRectF(r.left(), r.top(), r.width(), w), color);
    painter.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), color);
    painter.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), color);
    painter.fillRect(QRectF(r.right() - w, r.top() + w, w, r.height() - 2 * w), color);
  };
  frame(tile, width, accent);
  if (look.selected && look.focused) {
    // Starts just where the 3 px selection border ends, so a focused tile can be told from the
    // other selected ones.
    frame(tile.adjusted(3, 3, -3, -3), 1, background_.toQColor());
  }
}

}  // namespace vellora::views
