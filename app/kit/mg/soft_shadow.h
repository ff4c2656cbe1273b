#pragma once

#include "app/kit/qf/color.h"

#include <QRectF>

class QPainter;

namespace vellora::kit {

// A soft shadow under a rounded box, drawn as rings that spread `blur` / 2 beyond it, moved
// `offsetY` down; `color` is the shadow at its darkest. The kit's drop shadow is the text colour
// at alpha 0.16, 4 down, blur 16.
void paintSoftShadow(QPainter& painter, const QRectF& box, double radius, QfColor color,
                     double offsetY, double blur);

}  // namespace vellora::kit
