#include "app/kit/qf/color.h"

#include <algorithm>
#include <cmath>

namespace vellora::kit {

namespace {

double clampUnit(double v) {
  return std::clamp(v, 0.0, 1.0);
}

quint32 toByte(double channel) {
  // Half up on the decimal value: products such as 0.5 * 289 land a hair below .5 in binary
  // floating point, and the written forms must read 0x91 there, not 0x90.
  const double scaled = clampUnit(channel) * 255.0;
  return static_cast<quint32>(std::floor(scaled + 0.5 + 1e-9));
}

}  // namespace

QfColor QfColor::fromQColor(const QColor& color) {
  const QColor rgb = color.toRgb();
  return QfColor{rgb.alphaF(), rgb.redF(), rgb.greenF(), rgb.blueF()};
}

QfColor QfColor::mixedToward(const QfColor& other, double t) const {
  auto mix = [t](double x, double y) { return clampUnit(x * (1.0 - t) + y * t); };
  return QfColor{mix(a, other.a), mix(r, other.r), mix(g, other.g), mix(b, other.b)};
}

QfColor QfColor::withAlpha(double alpha) const {
  return QfColor{clampUnit(alpha), r, g, b};
}

quint32 QfColor::argb32() const {
  return (toByte(a) << 24) | (toByte(r) << 16) | (toByte(g) << 8) | toByte(b);
}

QString QfColor::hex() const {
  return QStringLiteral("#%1").arg(argb32(), 8, 16, QLatin1Char('0')).toUpper();
}

QColor QfColor::toQColor() const {
  const quint32 v = argb32();
  return QColor::fromRgba(v);
}

}  // namespace vellora::kit
