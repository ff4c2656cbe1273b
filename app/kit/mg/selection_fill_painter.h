#pragma once

#include "app/kit/qf/color.h"

#include <QRectF>

#include <tuple>

class QPainter;

namespace vellora::kit {

// Paints the selected state of a desktop-kit panel row: the selection fill in a rounded box
// (radius 6) edged with a 1-pixel line of the accent. A plain value; a holder repaints only
// when shouldRepaint says that a colour differs.
struct SelectionFillPainter {
  QfColor accent;
  QfColor selectionFill;
  double radius = 6;

  bool shouldRepaint(const SelectionFillPainter& old) const {
    return accent != old.accent || selectionFill != old.selectionFill;
  }
  void paint(QPainter& painter, const QRectF& rect) const;

  auto fields() const { return std::tie(accent, selectionFill, radius); }
  VELLORA_VALUE(SelectionFillPainter)
};

}  // namespace vellora::kit
