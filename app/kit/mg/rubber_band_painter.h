#pragma once

#include "app/kit/qf/color.h"

#include <QRectF>

#include <optional>

class QPainter;

namespace vellora::kit {

// The rubber band of a drag selection: the band's rectangle (radius 2) filled with the colour
// at alpha 0.12 and edged with a 1 px line of the colour, clipped to the painted area. No band:
// nothing.
struct RubberBandPainter {
  std::optional<QRectF> band;
  QfColor color;

  bool shouldRepaint(const RubberBandPainter& old) const {
    return band != old.band || color != old.color;
  }
  void paint(QPainter& painter, const QRectF& area) const;
};

}  // namespace vellora::kit
