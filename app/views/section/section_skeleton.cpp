/*
 * Draws the loading placeholder as one path of squares filled with one brush. The geometry is
 * worked out again from the current size at each paint, so nothing has to be kept in step on
 * resize. While the widget is shown it listens to its shimmer scope and to that scope's animation,
 * and each tick asks for a repaint.
 */
#include "app/views/section/section_skeleton.h"

#include "app/kit/mg/shimmer_scope.h"
#include "app/kit/mg/skeleton_box.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/screen_reader_hidden.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/tile_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellora::views {

SkeletonGeometry SectionSkeleton::geometryFor(double width, double height, double tileSize) {
  SkeletonGeometry geometry;
  const double content = std::max(0.0, width - kLeft - kRight);
  geometry.columns = gridColumnCount(content, tileSize);
  if (geometry.columns <= 0) return geometry;
  // With 5 columns in 1000 px, content is 972, the gaps take 8 and a cell is 192.8 px.
  geometry.cell = std::max(0.0, (content - (geometry.columns - 1) * kGap) / geometry.columns);
  if (geometry.cell <= 0) return geometry;
  // The height is not reduced by kTop, so the last rows can run past the bottom, where paintEvent
  // clips them. For 600 px and that cell, 600 / 194.8 rounds up to 4 rows.
  const double rows = std::ceil(std::max(0.0, height) / (geometry.cell + kGap));
  geometry.rows = int(std::clamp(rows, 0.0, double(kMaxRows)));
  return geometry;
}

SectionSkeleton::SectionSkeleton(int tileSize, QWidget* parent)
    : QWidget(parent), tileSize_(tileSize) {
  setObjectName(QStringLiteral("section-skeleton"));
  kit::setHiddenFromScreenReaders(this);
}

void SectionSkeleton::setTileSize(int tileSize) {
  if (tileSize_ == tileSize) return;
  tileSize_ = tileSize;
  update();
}

void SectionSkeleton::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followAnimation(true);
}

void SectionSkeleton::hideEvent(QHideEvent* event) {
  followAnimation(false);
  QWidget::hideEvent(event);
}

// Drops both old connections before making new ones, so repeated calls never stack up repaints.
// With false it only lets go.
void SectionSkeleton::followAnimation(bool on) {
  disconnect(tick_);
  disconnect(scopeChanges_);
  tick_ = {};
  scopeChanges_ = {};
  scope_ = on ? kit::ShimmerScope::scopeOf(this) : nullptr;
  animation_ = scope_ ? scope_->data().animation : nullptr;
  if (animation_) {
    tick_ =
        connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
  if (scope_) {
    // A new band (or none, under reduced motion) or new colours: follow them and repaint.
    scopeChanges_ = connect(scope_, &kit::ShimmerScope::changed, this, [this] {
      // The scope may now hold another animation, so the tick connection is made anew.
      followAnimation(true);
      update();
    });
  }
}

void SectionSkeleton::paintEvent(QPaintEvent*) {
  const SkeletonGeometry g = geometry();
  if (g.rows == 0) return;
  QPainterPath squares;
  for (int row = 0; row < g.rows; ++row) {
    const double top = kTop + row * (g.cell + kGap);
    for (int column = 0; column < g.columns; ++column) {
      squares.addRect(QRectF(kLeft + column * (g.cell + kGap), top, g.cell, g.cell));
    }
  }
  QPainter painter(this);
  painter.setClipRect(rect());
  const kit::ShimmerScope* scope = kit::ShimmerScope::scopeOf(this);
  if (scope) {
    const kit::ShimmerScopeData& data = scope->data();
    painter.fillPath(squares, kit::shimmerBrush(this, height() / 2.0, data.base, data.highlight,
                                                data.animation, data.span));
  } else {
    painter.fillPath(squares, tileBackgroundOf(kit::QfPalette::of(this)).toQColor());
  }
}

}  // namespace vellora::views
