#pragma once

#include "app/kit/qf/palette.h"
#include "app/kit/theme/kit_enums.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <map>

namespace vellora::kit {

// What the appearance settings offer: standard, then the ten light (or dark) variants.
const QList<QfThemeVariant>& lightModeVariants();
const QList<QfThemeVariant>& darkModeVariants();

// Reads a stored name (keys "light_theme_variant" and "dark_theme_variant"), bare or after the
// last dot; missing or unknown names read as standard.
QfThemeVariant parseThemeVariant(QStringView text);

// The palettes of the twenty non-standard members, built on first use and shared for the
// life of the process.
const std::map<QfThemeVariant, QfPalette>& themeVariantPalettes();

// The palette a theme of `brightness` carries for `variant`: for standard (or a member
// without a palette) the standard palette of that brightness; otherwise the variant's own
// palette whatever the brightness, which then only chooses the fallback.
const QfPalette& paletteFor(QfBrightness brightness, QfThemeVariant variant);

}  // namespace vellora::kit
