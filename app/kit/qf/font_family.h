#pragma once

#include "app/kit/qf/text_style.h"
#include "app/kit/theme/kit_enums.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vellora::kit {

// The three typefaces (QfFontFamily) are named in the font files by their display names
// (fontFamilyDisplayName): "Noto Sans", "IBM Plex Sans", "Manrope".

// Reads the stored setting ("font_family"), bare or after the last dot; missing or unknown
// names read as notoSans, the default wherever a family is missing.
QfFontFamily parseFontFamily(QStringView text);

// The family's plain style with only the weight set (when given).
QfTextStyle fontFamilyTextStyle(QfFontFamily family, std::optional<int> weight = std::nullopt);
// The family's standard type scale, without colours.
QfTextTheme fontFamilyTextTheme(QfFontFamily family);

// Where the build puts the kit's assets: an "assets" folder beside the executable.
QString kitAssetDir();

// Registers the shipped font files (each family at 400, 500, 600 and 700) with the font
// database. Files come from `fontDir` (default: kitAssetDir() + "/fonts"); nothing is ever
// downloaded. Safe to call again: files already registered are skipped. UI thread only.
struct KitFontRegistration {
  int registered = 0;  // files registered by this call or an earlier one
  QStringList failed;  // files missing or refused by the font database
  bool ok() const { return failed.isEmpty(); }
};
KitFontRegistration registerKitFonts(const QString& fontDir = QString());

// The font file names the build ships for a family, one per weight from 400 to 700.
QStringList kitFontFiles(QfFontFamily family);

// Loads weights 400 to 700 of the family into the font cache, so the first frame that uses
// them does not stall on file loading.
void preloadFontWeights(QfFontFamily family);

}  // namespace vellora::kit
