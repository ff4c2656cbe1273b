#pragma once

#include "app/kit/qf/palette.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <map>

namespace vellora::kit {

// The palette the user picks for light mode and, independently, for dark mode. Order matters:
// the appearance settings list the members in this order.
enum class QfThemeVariant {
  standard,
  // light variants
  ocean,
  sage,
  lavender,
  peach,
  rose,
  mint,
  sand,
  sky,
  terracotta,
  mist,
  // dark variants
  midnight,
  abyss,
  forest,
  wine,
  amethyst,
  amber,
  petrol,
  chocolate,
  slate,
  moss,
};

// Every member, in order.
const QList<QfThemeVariant>& allThemeVariants();
// What the appearance settings offer: standard, then the ten light (or dark) variants.
const QList<QfThemeVariant>& lightModeVariants();
const QList<QfThemeVariant>& darkModeVariants();

// The member's name as settings store it ("ocean").
QString themeVariantName(QfThemeVariant variant);
// "QfThemeVariant.ocean".
QString themeVariantText(QfThemeVariant variant);
// Reads a stored name, bare or after the last dot; missing or unknown names read as standard.
QfThemeVariant parseThemeVariant(QStringView text);

// The palettes of the twenty non-standard members, built on first use and shared for the
// life of the process.
const std::map<QfThemeVariant, QfPalette>& themeVariantPalettes();

// The palette a theme of `brightness` carries for `variant`: for standard (or a member
// without a palette) the standard palette of that brightness; otherwise the variant's own
// palette whatever the brightness, which then only chooses the fallback.
const QfPalette& paletteFor(QfBrightness brightness, QfThemeVariant variant);

}  // namespace vellora::kit
