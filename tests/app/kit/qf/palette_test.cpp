/*
 * Pins the colours of the theme palettes: the two standard ones value by value, two of the
 * variants by samples. The other tests cover how a palette is chosen, parsed, blended, compared
 * and found from a widget. Expected colours sit in tables as hex strings, so a changed colour
 * fails at its own row, with the role named in the trace. A lookup goes to the nearest installed
 * theme, then to fallbacks shared by the process; the last test swaps these and puts the standard
 * pair back.
 */
#include "app/kit/qf/palette.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

using R = QfPaletteRole;

// One row per role. The strings are compared with hex() as text, so they need capital digits and
// the alpha pair first, even for opaque colours.
struct StandardRole {
  QfPaletteRole role;
  const char* light;
  const char* dark;
};

// Every role of the two standard palettes, in role order, as written #AARRGGBB.
const StandardRole kStandardRoles[] = {
    {R::background, "#FFFFFFFF", "#FF0D0D0D"},
    {R::barTint, "#FF0D0D0D", "#FF0D0D0D"},
    {R::text, "#FF222222", "#FFDDDDDD"},
    {R::secondaryText, "#FF454545", "#FFDDDDDD"},
    {R::caret, "#FF222222", "#FFDDDDDD"},
    {R::surfaceReserved6, "#FFF5F5F5", "#FF171717"},
    {R::placeholderText, "#FF607D8B", "#FF454545"},
    {R::panel, "#FFFAFAFA", "#FF121212"},
    {R::icon, "#FF323232", "#FFCDCDCD"},
    {R::iconButtonForeground, "#FF171717", "#FFCDCDCD"},
    {R::iconButtonHover, "#80D9D9D9", "#80D9D9D9"},
    {R::iconButtonFill, "#FFF5F5F5", "#FF171717"},
    {R::shade, "#0F000000", "#14FFFFFF"},
    {R::accentAlternate, "#FF000000", "#FFFFFFFF"},
    {R::onAccentAlternate, "#FFFFFFFF", "#FF000000"},
    {R::secondaryButtonFill, "#FFF5F5F5", "#FF171717"},
    {R::hoverFill, "#BFF5F5F5", "#BF171717"},
    {R::scrim, "#26000000", "#FFCDCDCD"},
    {R::accent, "#FF0D0D0D", "#FFFFFFFF"},
    {R::onAccent, "#FFFFFFFF", "#FF0D0D0D"},
    {R::backgroundReserved21, "#FFFFFFFF", "#FF0D0D0D"},
    {R::divider, "#FFF5F5F5", "#FF171717"},
    {R::surfaceReserved23, "#FFF5F5F5", "#FF171717"},
    {R::surfaceReserved24, "#FFF5F5F5", "#FF171717"},
    {R::warmGreyWash, "#40A49F9F", "#40A49F9F"},
    {R::strongReserved26, "#FF222222", "#FFFFFFFF"},
    {R::backgroundVeil27, "#80FFFFFF", "#400D0D0D"},
    {R::backgroundReserved28, "#FFFFFFFF", "#FF0D0D0D"},
    {R::backgroundReserved29, "#FFFFFFFF", "#FF0D0D0D"},
    {R::surfaceReserved30, "#FFF5F5F5", "#FF171717"},
    {R::borderVeil, "#66D9D9D9", "#FF171717"},
    {R::textReserved32, "#FF222222", "#FFDDDDDD"},
    {R::strongReserved33, "#FF222222", "#FFDDDDDD"},
    {R::backgroundReserved34, "#FFFFFFFF", "#FF171717"},
    {R::strongReserved35, "#FF222222", "#FFFFFFFF"},
    {R::paintedTrackValue, "#FF222222", "#FFFFFFFF"},
    {R::noticeCardFill, "#FFFAFAFA", "#FF0D0D0D"},
    {R::noticeCardBorder, "#FFF5F5F5", "#FF171717"},
    {R::surfaceReserved39, "#FFF5F5F5", "#FF171717"},
    {R::surfaceReserved40, "#FFF5F5F5", "#FF171717"},
    {R::borderReserved41, "#FFD9D9D9", "#40A49F9F"},
    {R::controlForegroundReserved42, "#FF171717", "#FFDDDDDD"},
    {R::backgroundVeil43, "#80FFFFFF", "#400D0D0D"},
    {R::backgroundReserved44, "#FFFFFFFF", "#FF171717"},
    {R::controlBorder, "#FFF5F5F5", "#FF171717"},
    {R::strongReserved46, "#FF222222", "#FFDDDDDD"},
    {R::menuFill, "#FFFAFAFA", "#FF121212"},
    {R::panelReserved48, "#FFFAFAFA", "#FF121212"},
    {R::switchTrackOn, "#FF171717", "#FFDDDDDD"},
    {R::switchTrackOff, "#FFE1E1E1", "#FF282828"},
    {R::switchThumb, "#FFFFFFFF", "#FF0D0D0D"},
    {R::strongBorder, "#FFC8C8C8", "#FF7D7D7D"},
    {R::swatchBorder, "#FFF5F5F5", "#FF323232"},
    {R::textReserved54, "#FF222222", "#FFFFFFFF"},
    {R::calendarSelectedDayFill, "#FF1A1A1A", "#FFFFFFFF"},
    {R::calendarSelectedDayText, "#FFFFFFFF", "#FF1A1A1A"},
    {R::calendarDayText, "#FF1A1A1A", "#FFFFFFFF"},
    {R::calendarTodayFill, "#FFEEEEEE", "#FF3A3A3A"},
    {R::calendarDayMarker, "#FF888888", "#8AFFFFFF"},
    {R::paintedTrack, "#FFE6E6E6", "#FF2B2B2B"},
    {R::paintedHighlight, "#FFF6F6F6", "#FF404040"},
};

TEST(PaletteTest, StandardPalettesHaveEveryRoleInOrder) {
  // Together with the order check in the loop, this proves that each role has exactly one row. A
  // role added to the enum fails here until the table has it too.
  ASSERT_EQ(std::size(kStandardRoles), static_cast<std::size_t>(kQfPaletteRoleCount));
  for (std::size_t i = 0; i < std::size(kStandardRoles); ++i) {
    const StandardRole& row = kStandardRoles[i];
    // An ASSERT, because one row missing or out of place would shift the rows after it and bury
    // the cause under many failures.
    ASSERT_EQ(static_cast<std::size_t>(row.role), i);
    SCOPED_TRACE(qfPaletteRoleName(row.role));
    EXPECT_EQ(QfPalette::standardLight()[row.role].hex(), QLatin1String(row.light));
    EXPECT_EQ(QfPalette::standardDark()[row.role].hex(), QLatin1String(row.dark));
  }
}

TEST(PaletteTest, DerivedColoursOfTheStandardPalettes) {
  const QfPalette& light = QfPalette::standardLight();
  const QfPalette& dark = QfPalette::standardDark();
  // The selection fill is the accent with its alpha lowered to 0x1F: #FF0D0D0D becomes #1F0D0D0D
  // in light and #FFFFFFFF becomes #1FFFFFFF in dark.
  EXPECT_EQ(light.selectionFill().hex(), "#1F0D0D0D");
  EXPECT_EQ(light.modalBarrierColor().hex(), "#4D919191");
  EXPECT_EQ(dark.selectionFill().hex(), "#1FFFFFFF");
  EXPECT_EQ(dark.modalBarrierColor().hex(), "#4D757575");

  // With no widget to start from, the ring takes its colour from the fallback palette for light,
  // which is the standard one here.
  const QfBoxDecoration ring = focusRingDecoration(nullptr);
  // No fill, so the ring only draws an outline and does not cover what it surrounds.
  EXPECT_FALSE(ring.fill.has_value());
  EXPECT_EQ(ring.borderColor, light.accent());
  EXPECT_EQ(ring.borderWidth, 2.0);
  EXPECT_EQ(ring.radii, QfCornerRadii::all(6));
}

// A sample of one role in one variant. The rows show where light and dark variants part: ocean's
// bar has its accent #FF1D6FB8 while midnight's has its background #FF0A1220, and the switch track
// that is on takes the icon colour in ocean but the accent in midnight.
struct VariantRole {
  QfThemeVariant variant;
  QfPaletteRole role;
  const char* hex;
};

// Base colours land in their roles; the rest follow from the factories' derivations (the
// derived values were worked out by hand from the base colours).
const VariantRole kVariantRoles[] = {
    {QfThemeVariant::ocean, R::background, "#FFF6FAFD"},
    {QfThemeVariant::ocean, R::barTint, "#FF1D6FB8"},
    {QfThemeVariant::ocean, R::accent, "#FF1D6FB8"},
    {QfThemeVariant::ocean, R::onAccent, "#FFFFFFFF"},
    {QfThemeVariant::ocean, R::icon, "#FF2C4A63"},
    {QfThemeVariant::ocean, R::panel, "#FFEEF5FA"},
    {QfThemeVariant::ocean, R::text, "#FF13293D"},
    {QfThemeVariant::ocean, R::secondaryText, "#FF4C5D6D"},
    {QfThemeVariant::ocean, R::placeholderText, "#FF4C5D6D"},
    {QfThemeVariant::ocean, R::divider, "#FFE2EDF5"},
    {QfThemeVariant::ocean, R::iconButtonHover, "#80C3D0D9"},
    {QfThemeVariant::ocean, R::switchTrackOff, "#FFD2DCE4"},
    {QfThemeVariant::ocean, R::switchTrackOn, "#FF2C4A63"},
    {QfThemeVariant::ocean, R::calendarSelectedDayFill, "#FF1D6FB8"},
    {QfThemeVariant::ocean, R::calendarDayMarker, "#FF4C5D6D"},
    {QfThemeVariant::midnight, R::background, "#FF0A1220"},
    {QfThemeVariant::midnight, R::barTint, "#FF0A1220"},
    {QfThemeVariant::midnight, R::accent, "#FF6FA8E8"},
    {QfThemeVariant::midnight, R::onAccent, "#FF0A1220"},
    {QfThemeVariant::midnight, R::icon, "#FFB7C7DD"},
    {QfThemeVariant::midnight, R::panel, "#FF101A2B"},
    {QfThemeVariant::midnight, R::text, "#FFD6E1F0"},
    {QfThemeVariant::midnight, R::secondaryText, "#FF99A3B2"},
    {QfThemeVariant::midnight, R::divider, "#FF16233A"},
    {QfThemeVariant::midnight, R::switchTrackOn, "#FF6FA8E8"},
    {QfThemeVariant::midnight, R::calendarSelectedDayFill, "#FF6FA8E8"},
    {QfThemeVariant::midnight, R::calendarSelectedDayText, "#FF0A1220"},
    {QfThemeVariant::midnight, R::onAccentAlternate, "#FF0A1220"},
    {QfThemeVariant::midnight, R::scrim, "#FFB7C7DD"},
};

// The secondary text values fit the text colour mixed over the background, at 75% in ocean and 70%
// in midnight. For ocean's red channel that is 246 + (19 - 246) × 0.75 = 75.75, rounded to 76 or
// 0x4C; for midnight's it is 10 + (214 - 10) × 0.7 = 152.8, rounded to 153 or 0x99.
TEST(PaletteTest, VariantPalettesFollowFromTheirBaseColours) {
  for (const VariantRole& row : kVariantRoles) {
    SCOPED_TRACE(vellora::core::enumName(row.variant).toStdString() + " " +
                 qfPaletteRoleName(row.role));
    EXPECT_EQ(themeVariantPalettes().at(row.variant)[row.role].hex(), QLatin1String(row.hex));
  }
}

TEST(PaletteTest, PaletteForChoosesTheVariantWhateverTheBrightness) {
  // Addresses are compared, not colours: paletteFor() has to return a reference to the shared
  // palette and not to a copy.
  EXPECT_EQ(&paletteFor(QfBrightness::light, QfThemeVariant::standard),
            &QfPalette::standardLight());
  EXPECT_EQ(&paletteFor(QfBrightness::dark, QfThemeVariant::standard), &QfPalette::standardDark());
  // Brightness only picks the fallback: a dark variant asked for in light mode stays dark.
  EXPECT_EQ(&paletteFor(QfBrightness::light, QfThemeVariant::midnight),
            &themeVariantPalettes().at(QfThemeVariant::midnight));
  EXPECT_EQ(themeVariantPalettes().size(), 20u);
  // The standard variant has no entry in the map, since its palette depends on the brightness. It
  // must be handled before the map is consulted.
  EXPECT_EQ(themeVariantPalettes().count(QfThemeVariant::standard), 0u);
}

TEST(PaletteTest, UnknownVariantReadsAsStandardAndPickersListTheirHalf) {
  // The name is read with its enum prefix. Empty text and a name that is no variant both give the
  // standard variant instead of an error.
  EXPECT_EQ(parseThemeVariant(u"QfThemeVariant.sky"), QfThemeVariant::sky);
  EXPECT_EQ(parseThemeVariant(u""), QfThemeVariant::standard);
  EXPECT_EQ(parseThemeVariant(u"teal"), QfThemeVariant::standard);
  // The standard variant comes first and counts towards the 11, which leaves ten others. Checking
  // the ends as well as the size pins the order of the list.
  EXPECT_EQ(lightModeVariants().size(), 11);
  EXPECT_EQ(lightModeVariants().front(), QfThemeVariant::standard);
  EXPECT_EQ(lightModeVariants().back(), QfThemeVariant::mist);
  EXPECT_EQ(darkModeVariants().at(1), QfThemeVariant::midnight);
  EXPECT_EQ(darkModeVariants().back(), QfThemeVariant::moss);
}

TEST(PaletteTest, LerpMovesEveryRoleAndIgnoresANonPalette) {
  const QfPalette& a = QfPalette::standardLight();
  const QfPalette& b = QfPalette::standardDark();
  // At 0 and 1 the result must equal the end palettes exactly, with no rounding left over in any
  // role.
  EXPECT_EQ(a.lerp(b, 0), a);
  EXPECT_EQ(a.lerp(b, 1), b);
  // With nothing to move towards, the palette stays as it is, even halfway.
  EXPECT_EQ(a.lerp(nullptr, 0.5), a);
  const QfPalette half = a.lerp(b, 0.5);
  // White halfway to #0D0D0D: (255 + 13) / 2 = 134.
  EXPECT_EQ(half.background().hex(), "#FF868686");
  // Alpha mixes too: #0F000000 halfway to #14FFFFFF.
  EXPECT_EQ(half[R::shade].hex(), "#12808080");
}

TEST(PaletteTest, EqualPalettesHashAlike) {
  // A separate object, so the checks below compare by value and cannot pass on identity alone.
  const QfPalette copy = QfPalette::standardDark();
  EXPECT_EQ(copy, QfPalette::standardDark());
  // Equal keys must have equal hashes, or a QHash or QSet would miss a palette it already holds.
  EXPECT_EQ(qHash(copy), qHash(QfPalette::standardDark()));
  // Keeps an equality that says yes to everything from passing this test.
  EXPECT_NE(QfPalette::standardLight(), QfPalette::standardDark());
}

TEST(PaletteTest, OfFindsTheNearestThemeOrFallsBackByBrightness) {
  // Has no theme on itself or on a parent, so it shows the fallback used when no brightness is
  // known: the light one.
  QWidget outside;
  EXPECT_EQ(QfPalette::of(&outside), QfPalette::standardLight());

  QWidget root;
  // Owned by root and given no theme of its own, so the lookup has to climb to the parent.
  auto* child = new QWidget(&root);
  QfThemeData theme =
      buildAppTheme(QfBrightness::dark, themeVariantPalettes().at(QfThemeVariant::forest));
  // Installed on the root alone; the child must find it from there.
  QfThemeScope::install(&root, theme);
  // The theme carries its palette: of() hands back that very object.
  EXPECT_EQ(&QfPalette::of(child), QfThemeScope::themeOf(&root)->palette.get());

  // A theme without a palette falls back to the palette of its brightness, which the app root
  // replaces with the user's variants.
  theme.palette.reset();
  // Installed again over the first theme. It is still a dark theme, and without a palette that
  // brightness is all the lookup has to go by.
  QfThemeScope::install(&root, theme);
  EXPECT_EQ(QfPalette::of(child), QfPalette::standardDark());
  const QfPalette& wine = themeVariantPalettes().at(QfThemeVariant::wine);
  const QfPalette& sand = themeVariantPalettes().at(QfThemeVariant::sand);
  // The light fallback comes first, then the dark one: the child under the dark theme gets wine,
  // the widget without a theme gets sand.
  QfPalette::setFallbacks(sand, wine);
  EXPECT_EQ(QfPalette::of(child), wine);
  EXPECT_EQ(QfPalette::of(&outside), sand);
  // The fallbacks outlive this test, and other tests expect the standard palettes from a lookup
  // without a theme.
  QfPalette::setFallbacks(QfPalette::standardLight(), QfPalette::standardDark());
}

}  // namespace
