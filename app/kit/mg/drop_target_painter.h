#pragma once

#include "app/kit/qf/color.h"

#include <QRectF>

#include <tuple>

class QPainter;

namespace vellora::kit {

// The outline of an area that takes a drop: a rounded box (radius 8) inset 2 px from the
// painted area, filled, and stroked with a 2 px dashed line whose dashes (6 px on, 4 off) start
// at the outline's start. A plain value.
struct DropTargetPainter {
  QfColor stroke;
  QfColor fill;

  static constexpr double kInset = 2;
  static constexpr double kRadius = 8;
  static constexpr double kStrokeWidth = 2;
  static constexpr double kDash = 6;
  static constexpr double kGap = 4;

  bool shouldRepaint(const DropTargetPainter& old) const { return *this != old; }
  void paint(QPainter& painter, const QRectF& area) const;

  auto fields() const { return std::tie(stroke, fill); }
  VELLORA_VALUE(DropTargetPainter)
};

}  // namespace vellora::kit
