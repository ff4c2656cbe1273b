#pragma once

#include "app/core/value.h"

#include <QColor>
#include <QString>

#include <tuple>

namespace vellora::kit {

// A colour as four sRGB channels, each a fraction from 0 to 1. The kit mixes colours in
// floating point and rounds to bytes only for display and for the written #AARRGGBB form,
// so derived palette roles stay exact however many mixes they go through. A plain value.
struct QfColor {
  double a = 0;
  double r = 0;
  double g = 0;
  double b = 0;

  // From a 0xAARRGGBB literal.
  static constexpr QfColor fromArgb32(quint32 argb) {
    return QfColor{((argb >> 24) & 0xFF) / 255.0, ((argb >> 16) & 0xFF) / 255.0,
                   ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0};
  }
  static QfColor fromQColor(const QColor& color);

  // Every channel, alpha included, moved t of the way toward `other` (clamped to 0..1).
  QfColor mixedToward(const QfColor& other, double t) const;
  // The same colour with its alpha replaced (not multiplied) by `alpha`.
  QfColor withAlpha(double alpha) const;

  // Channels times 255, rounded half up.
  quint32 argb32() const;
  // "#AARRGGBB", upper-case hexadecimal.
  QString hex() const;
  QColor toQColor() const;
  QString toString() const { return hex(); }

  auto fields() const { return std::tie(a, r, g, b); }
  VELLORA_VALUE(QfColor)
};

inline constexpr QfColor kQfBlack = QfColor::fromArgb32(0xFF000000);
inline constexpr QfColor kQfWhite = QfColor::fromArgb32(0xFFFFFFFF);

}  // namespace vellora::kit
