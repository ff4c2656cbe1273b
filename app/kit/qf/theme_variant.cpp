/*
 * Holds the base colours of the theme variants in two constant tables and derives everything else
 * from them. The tables supply both the lists of selectable variants and the palettes, which are
 * built once and kept in a map. paletteFor looks in that map and falls back to a standard palette
 * when the variant has no entry.
 */
#include "app/kit/qf/theme_variant.h"

#include <array>

namespace vellora::kit {

namespace {

// Wraps the table's plain integers as colours, so the rows can stay bare numbers.
constexpr QfColor variantArgb(quint32 v) {
  return QfColor::fromArgb32(v);
}

// Base colours of a variant: the strong colour is the accent; a dark variant's on-accent is
// its background.
struct Base {
  // The rows fill these fields by position. The six colours share one integer type, so swapping
  // two of them in a row, or reordering the fields here, still compiles and gives wrong colours.
  QfThemeVariant variant;
  quint32 accent, background, icon, panel, surface, text;
};

// Row order is the order in which lightModeVariants lists the variants. The array size is fixed:
// an extra row fails to compile, while a missing one would leave a zero-filled entry, so change
// the size together with the rows.
constexpr std::array<Base, 10> kLight = {{
    {QfThemeVariant::ocean, 0xFF1D6FB8, 0xFFF6FAFD, 0xFF2C4A63, 0xFFEEF5FA, 0xFFE2EDF5, 0xFF13293D},
    {QfThemeVariant::sage, 0xFF4F7942, 0xFFF7FAF6, 0xFF3A4D36, 0xFFEFF5EC, 0xFFE4EDDF, 0xFF1E2B1C},
    {QfThemeVariant::lavender, 0xFF6A4FB8, 0xFFFAF8FD, 0xFF453563, 0xFFF3F0FA, 0xFFEAE4F5,
     0xFF241B38},
    {QfThemeVariant::peach, 0xFFA85B1D, 0xFFFDF9F5, 0xFF5C4326, 0xFFFAF1E9, 0xFFF4E5D7, 0xFF33220F},
    {QfThemeVariant::rose, 0xFFB84A6E, 0xFFFDF8F9, 0xFF5F3242, 0xFFF9EFF2, 0xFFF3E2E8, 0xFF351721},
    {QfThemeVariant::mint, 0xFF177863, 0xFFF5FBF9, 0xFF2A5348, 0xFFEBF6F2, 0xFFDEEEE8, 0xFF10322A},
    {QfThemeVariant::sand, 0xFF866B3A, 0xFFFBF8F2, 0xFF55492E, 0xFFF6F1E6, 0xFFEEE6D4, 0xFF2E2718},
    {QfThemeVariant::sky, 0xFF1D74B3, 0xFFF4FAFE, 0xFF2A4E6E, 0xFFE9F4FC, 0xFFDBEBF8, 0xFF0F2A40},
    {QfThemeVariant::terracotta, 0xFFB25438, 0xFFFCF8F6, 0xFF5E3B2C, 0xFFF8EFEA, 0xFFF1E1D9,
     0xFF351F16},
    {QfThemeVariant::mist, 0xFF3B4754, 0xFFF8F9FA, 0xFF343A42, 0xFFF1F3F5, 0xFFE7EAEE, 0xFF1B1F24},
}};

// The same layout and size rule as kLight. Which table a row stands in decides whether its palette
// is built by QfPalette::dark or QfPalette::light, so moving a row changes more than the list it
// appears in.
constexpr std::array<Base, 10> kDark = {{
    {QfThemeVariant::midnight, 0xFF6FA8E8, 0xFF0A1220, 0xFFB7C7DD, 0xFF101A2B, 0xFF16233A,
     0xFFD6E1F0},
    {QfThemeVariant::abyss, 0xFF4FC3D9, 0xFF071417, 0xFFAECDD2, 0xFF0C1B1F, 0xFF122529, 0xFFD2E6E9},
    {QfThemeVariant::forest, 0xFF6FBF73, 0xFF0B140D, 0xFFB4CBB7, 0xFF101B12, 0xFF162419,
     0xFFD8E5D9},
    {QfThemeVariant::wine, 0xFFD96A8B, 0xFF170B10, 0xFFD4B6C0, 0xFF1F1016, 0xFF2A161E, 0xFFEBD9DF},
    {QfThemeVariant::amethyst, 0xFFA17FE0, 0xFF120D1C, 0xFFC5B8DA, 0xFF191226, 0xFF221933,
     0xFFE2DAEE},
    {QfThemeVariant::amber, 0xFFE0A458, 0xFF121110, 0xFFC8C2B8, 0xFF181715, 0xFF201E1B, 0xFFE0DCD5},
    {QfThemeVariant::petrol, 0xFF3FB8AF, 0xFF0A1416, 0xFFAFC9CC, 0xFF101D20, 0xFF15272B,
     0xFFD4E4E6},
    {QfThemeVariant::chocolate, 0xFFC88A5E, 0xFF150F0B, 0xFFD0BFB1, 0xFF1D1510, 0xFF271C15,
     0xFFE8DDD4},
    {QfThemeVariant::slate, 0xFF8FA6C2, 0xFF10141A, 0xFFB9C1CC, 0xFF161B23, 0xFF1E252F, 0xFFD9DEE6},
    {QfThemeVariant::moss, 0xFF9CB868, 0xFF10130C, 0xFFBEC7AD, 0xFF161A11, 0xFF1D2317, 0xFFDCE2D2},
}};

// Puts standard first because it has no row of its own, then follows the table, giving 11 entries
// for 10 rows.
QList<QfThemeVariant> variantsFrom(const std::array<Base, 10>& bases) {
  QList<QfThemeVariant> list{QfThemeVariant::standard};
  for (const Base& b : bases) list.append(b.variant);
  return list;
}

}  // namespace

// Built on the first call and kept, so the returned reference stays good for later callers. The
// same holds for the dark list.
const QList<QfThemeVariant>& lightModeVariants() {
  static const QList<QfThemeVariant> list = variantsFrom(kLight);
  return list;
}

const QList<QfThemeVariant>& darkModeVariants() {
  static const QList<QfThemeVariant> list = variantsFrom(kDark);
  return list;
}

QfThemeVariant parseThemeVariant(QStringView text) {
  return core::enumFromText<QfThemeVariant>(text).value_or(QfThemeVariant::standard);
}

const std::map<QfThemeVariant, QfPalette>& themeVariantPalettes() {
  // The lambda runs once, when the function is first called, and C++ guards that initialisation
  // against concurrent first calls. emplace keeps the first entry for a key, so a variant repeated
  // in the tables would keep its earlier palette.
  static const std::map<QfThemeVariant, QfPalette> palettes = [] {
    std::map<QfThemeVariant, QfPalette> map;
    for (const Base& b : kLight) {
      // The accent is passed twice, as the first and the fourth argument.
      map.emplace(b.variant,
                  QfPalette::light(variantArgb(b.accent), variantArgb(b.background),
                                   variantArgb(b.icon), variantArgb(b.accent), variantArgb(b.panel),
                                   variantArgb(b.surface), variantArgb(b.text)));
    }
    for (const Base& b : kDark) {
      // Takes one argument more than the light call: the background goes in a second time, in
      // fourth place, as the on-accent colour.
      map.emplace(b.variant, QfPalette::dark(variantArgb(b.accent), variantArgb(b.background),
                                             variantArgb(b.icon), variantArgb(b.background),
                                             variantArgb(b.accent), variantArgb(b.panel),
                                             variantArgb(b.surface), variantArgb(b.text)));
    }
    return map;
  }();
  return palettes;
}

// Brightness is looked at only after the lookup fails. For example, ocean with dark brightness
// still gives ocean's light palette, while standard with dark brightness gives standardDark.
const QfPalette& paletteFor(QfBrightness brightness, QfThemeVariant variant) {
  const auto& palettes = themeVariantPalettes();
  if (auto it = palettes.find(variant); it != palettes.end()) return it->second;
  return brightness == QfBrightness::dark ? QfPalette::standardDark() : QfPalette::standardLight();
}

}  // namespace vellora::kit
