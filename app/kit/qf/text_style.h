#pragma once

#include "app/kit/qf/color.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>
#include <tuple>

class QPainter;

namespace vellora::kit {

// One text style: a typeface with an optional size (logical pixels), weight (100..900) and
// colour, and whether text that does not fit ends in an ellipsis. A plain value; unset parts
// are inherited from whatever the style is applied over.
struct QfTextStyle {
  QString family;
  std::optional<double> size;
  std::optional<int> weight;
  std::optional<QfColor> color;
  bool ellipsis = false;

  QfTextStyle withSize(double value) const;
  QfTextStyle withWeight(int value) const;
  QfTextStyle withColor(QfColor value) const;
  QfTextStyle withEllipsis(bool value = true) const;
  // Parts set in `over` win.
  QfTextStyle merged(const QfTextStyle& over) const;

  // The font to draw with. Scripts the family lacks (Japanese) fall back to Noto Sans CJK.
  QFont toFont() const;

  auto fields() const { return std::tie(family, size, weight, color, ellipsis); }
  VELLORA_VALUE(QfTextStyle)
};

// Draws one line of `text` in `rect` with the style's font and colour (the painter's pen when
// the style has none), elided at the right when the style asks for an ellipsis.
void drawStyledText(QPainter& painter, const QRectF& rect, const QString& text,
                    const QfTextStyle& style,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The standard type scale of a family: display, headline, title, body and label styles, each
// large, medium and small.
struct QfTextTheme {
  QfTextStyle displayLarge;
  QfTextStyle displayMedium;
  QfTextStyle displaySmall;
  QfTextStyle headlineLarge;
  QfTextStyle headlineMedium;
  QfTextStyle headlineSmall;
  QfTextStyle titleLarge;
  QfTextStyle titleMedium;
  QfTextStyle titleSmall;
  QfTextStyle bodyLarge;
  QfTextStyle bodyMedium;
  QfTextStyle bodySmall;
  QfTextStyle labelLarge;
  QfTextStyle labelMedium;
  QfTextStyle labelSmall;

  friend bool operator==(const QfTextTheme&, const QfTextTheme&) = default;
};

}  // namespace vellora::kit
