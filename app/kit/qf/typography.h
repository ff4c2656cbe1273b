#pragma once

#include "app/kit/qf/font_family.h"

#include <optional>

class QWidget;

namespace vellora::kit {

// The kit's text styles. Every control takes its text style from here: the family comes from
// the kit settings of the widget's place (QfSettings), the default colour from its palette.
// Base and weighted styles are cached per family (and weight) for the life of the process, so a
// request is a map lookup; the returned references stay valid for that long. UI thread only.
class QfTypography {
 public:
  static const QfTextStyle& baseStyle(QfFontFamily family);
  static const QfTextStyle& weightedStyle(QfFontFamily family, int weight);
  static const QfTextStyle& baseStyleOf(const QWidget* widget);
  static const QfTextStyle& weightedStyleOf(const QWidget* widget, int weight);

  // The weighted style of the widget's family at `size`, coloured (by default the palette's
  // text colour), ending in an ellipsis when it does not fit.
  static QfTextStyle style(const QWidget* widget, double size,
                           std::optional<QfColor> color = std::nullopt, int weight = 400);

  static QfTextStyle label13(const QWidget* widget);      // 13, 500, text
  static QfTextStyle body14(const QWidget* widget);       // 14, 400, text
  static QfTextStyle body12(const QWidget* widget);       // 12, 400, text
  static QfTextStyle secondary12(const QWidget* widget);  // 12, 400, secondary text
  static QfTextStyle title14(const QWidget* widget);      // 14, 600, text
};

}  // namespace vellora::kit
