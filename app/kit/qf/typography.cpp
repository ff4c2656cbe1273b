/*
 * Builds text styles in two stages. A family, with or without a weight, picks a style that is made
 * once and kept in a static map; style() then derives a sized and coloured copy from it for one
 * widget. The named styles at the end are fixed sizes and weights passed through style(), so a
 * change there reaches all of them.
 */
#include "app/kit/qf/typography.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/settings.h"

#include <map>
#include <utility>

namespace vellora::kit {

const QfTextStyle& QfTypography::baseStyle(QfFontFamily family) {
  // std::map keeps its nodes in place, so the references handed out stay valid.
  static std::map<QfFontFamily, QfTextStyle> cache;
  auto it = cache.find(family);
  if (it == cache.end()) it = cache.emplace(family, fontFamilyTextStyle(family)).first;
  return it->second;
}

// Kept apart from the baseStyle cache: weight 400 gets its own entry here, made with an explicit
// weight. Size and colour are not part of the key, so asking for new sizes adds no entries.
const QfTextStyle& QfTypography::weightedStyle(QfFontFamily family, int weight) {
  static std::map<std::pair<QfFontFamily, int>, QfTextStyle> cache;
  const auto key = std::make_pair(family, weight);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, fontFamilyTextStyle(family, weight)).first;
  return it->second;
}

const QfTextStyle& QfTypography::baseStyleOf(const QWidget* widget) {
  return baseStyle(QfSettings::of(widget).fontFamily);
}

const QfTextStyle& QfTypography::weightedStyleOf(const QWidget* widget, int weight) {
  return weightedStyle(QfSettings::of(widget).fontFamily, weight);
}

// The cached style is reached through a const reference and the result is returned by value, so
// callers may alter what they get. The palette is looked up even when a colour is given, because
// value_or evaluates its argument first.
QfTextStyle QfTypography::style(const QWidget* widget, double size, std::optional<QfColor> color,
                                int weight) {
  return weightedStyleOf(widget, weight)
      .withSize(size)
      .withColor(color.value_or(QfPalette::textColorOf(widget)))
      .withEllipsis();
}

QfTextStyle QfTypography::label13(const QWidget* widget) {
  return style(widget, 13, std::nullopt, 500);
}

QfTextStyle QfTypography::body14(const QWidget* widget) {
  return style(widget, 14);
}

QfTextStyle QfTypography::body12(const QWidget* widget) {
  return style(widget, 12);
}

QfTextStyle QfTypography::secondary12(const QWidget* widget) {
  return style(widget, 12, QfPalette::of(widget).secondaryText());
}

QfTextStyle QfTypography::title14(const QWidget* widget) {
  return style(widget, 14, std::nullopt, 600);
}

}  // namespace vellora::kit
