#pragma once

#include "app/kit/qf/color.h"

#include <QSizeF>

class QPainter;

namespace vellora::kit {

// The cloud mark of items kept only in the cloud: a rounded base and three circles in one
// colour, scaled to the painted size.
struct CloudGlyphPainter {
  QfColor color;

  bool shouldRepaint(const CloudGlyphPainter& old) const { return color != old.color; }
  void paint(QPainter& painter, const QSizeF& size) const;
};

}  // namespace vellora::kit
