#pragma once

#include "app/kit/qf/color.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace vellora::kit {
class QfPalette;
}

namespace vellora::views {

// What one tile shows, worked out by the grid for every frame from its item and the grid's
// state; tiles keep nothing between frames.
struct TileLook {
  bool video = false;
  bool canShowThumbnail = true;
  bool selected = false;
  bool focused = false;  // the focus ring: the focus item while the grid has keyboard focus
  bool hovered = false;
  bool unavailable = false;
  bool favourite = false;
  bool cloudBadge = false;
  QString typeLabel;  // mediaTypeBadge of the file name
  QString duration;   // videos: formatClockDuration
};

// Where the tile's picture stands: cut and kept, still coming, or not to be had.
enum class TilePicture { ready, loading, failed };

// The neutral fill of a tile without a picture (and of the skeleton's squares): the background
// mixed a little toward the text colour.
kit::QfColor tileBackgroundOf(const kit::QfPalette& palette);

// Paints tiles for one frame in the colours and fonts of a widget's place. The badges, the
// hover wash and the unselected mark use the standard dark palette whatever the theme, so they
// read on any picture. UI thread only.
class TilePainter {
 public:
  static constexpr double kMarkInset = 4;
  static constexpr double kMarkSide = 20;
  static constexpr double kWarningInset = 4;
  static constexpr double kCloudSide = 12;
  static constexpr double kUnavailableOpacity = 0.45;

  // `sprites`, when given, keeps the marks and badges drawn once and blitted afterwards; its
  // owner empties it when the palette or the device pixel ratio changes.
  explicit TilePainter(const QWidget* context, QHash<QString, QPixmap>* sprites = nullptr);

  // The layers of one tile in `tile` (viewport coordinates), clipped to it. `picture` is the
  // thumbnail already cut to the tile's device pixels when `state` is ready.
  void paint(QPainter& painter, const QRectF& tile, const TileLook& look, TilePicture state,
             const QImage* picture) const;
  // The placeholder alone: the kind's icon over the label, centred and scaled down to fit.
  void paintPlaceholder(QPainter& painter, const QRectF& tile, bool video,
                        const QString& label) const;

  static QRectF markRect(const QRectF& tile);
  static QRectF warningRect(const QRectF& tile);
  // The cloud glyph of the badge bar; empty when the look shows none.
  QRectF cloudRect(const QRectF& tile, const TileLook& look) const;

 private:
  struct BadgeBox {
    QRectF box;
    double scale = 1;
  };
  // The right-hand box of the badge bar (duration and cloud glyph), before scaling.
  BadgeBox durationBox(const QRectF& tile, const TileLook& look) const;
  void paintBadgeBar(QPainter& painter, const QRectF& tile, const TileLook& look) const;
  void paintDurationBox(QPainter& painter, const QRectF& box, const TileLook& look) const;
  void paintWarning(QPainter& painter, const QRectF& box) const;
  void paintMark(QPainter& painter, const QRectF& mark, bool selected) const;
  // Draws `draw` (which paints a box of `size` at the given rectangle) into `target`, through
  // the sprite of `key` when there is a sprite cache.
  void blit(QPainter& painter, const QString& key, const QRectF& target, QSizeF size,
            const std::function<void(QPainter&, const QRectF&)>& draw) const;
  void paintBorders(QPainter& painter, const QRectF& tile, const TileLook& look) const;

  const QWidget* context_;
  QHash<QString, QPixmap>* sprites_;
  double devicePixelRatio_ = 1;
  QString spriteColours_;  // sprites drawn in other colours are never reused
  kit::QfColor tileBackground_;
  kit::QfColor accent_;
  kit::QfColor background_;
  kit::QfColor secondaryText_;
  kit::QfColor darkBackground_;
  kit::QfColor darkText_;
  QFont labelFont_;
  QFont durationFont_;
};

}  // namespace vellora::views
