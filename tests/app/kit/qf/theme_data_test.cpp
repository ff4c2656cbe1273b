/*
 * Checks the theme data built from a palette and the scope that hands it to widgets. The first two
 * tests read plain values out of buildAppTheme: text sizes, weights and family, then the colours
 * each component theme derives from the palette, mostly as a base colour with a fixed alpha. The
 * last one installs a theme on a widget tree and follows it into a stock child widget's QPalette
 * and font. It also counts the scope's change signal, which depends on themes being compared by
 * value.
 */
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"

#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

TEST(ThemeDataTest, AppThemeTextStylesTakeTheirSizesWeightsAndTextColour) {
  const QfPalette& palette = QfPalette::standardDark();
  const QfThemeData theme = buildAppTheme(QfBrightness::dark, palette);
  // No family was passed to buildAppTheme, so this pins its default; the expected family names
  // below rest on it, hence the ASSERT.
  ASSERT_EQ(theme.fontFamily, QfFontFamily::notoSans);
  const QfTextTheme& t = theme.textTheme;
  struct Row {
    const char* name;
    // Refers into theme's own text theme, so theme has to outlive the rows.
    const QfTextStyle& style;
    double size;
    int weight;
  };
  // Body styles keep the family's own weight (400).
  const Row rows[] = {
      {"headlineSmall", t.headlineSmall, 24, 600}, {"titleLarge", t.titleLarge, 20, 600},
      {"titleMedium", t.titleMedium, 17, 600},     {"titleSmall", t.titleSmall, 15, 600},
      {"bodyLarge", t.bodyLarge, 14, 400},         {"bodyMedium", t.bodyMedium, 14, 400},
      {"bodySmall", t.bodySmall, 12, 400},         {"labelLarge", t.labelLarge, 14, 500},
      {"labelMedium", t.labelMedium, 12, 500},     {"labelSmall", t.labelSmall, 11, 600},
  };
  // Every listed style takes the palette's plain text colour, the small ones included; none falls
  // back to the secondary text colour.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.style.family, "Noto Sans");
    EXPECT_EQ(r.style.size, r.size);
    EXPECT_EQ(r.style.weight, r.weight);
    EXPECT_EQ(r.style.color, palette.text());
  }
  // The rest stay as the family gives them.
  EXPECT_EQ(t.displayLarge, fontFamilyTextTheme(QfFontFamily::notoSans).displayLarge);
}

TEST(ThemeDataTest, ComponentThemesTakeTheirColoursFromThePalette) {
  const QfPalette& p = themeVariantPalettes().at(QfThemeVariant::rose);
  const QfThemeData theme = buildAppTheme(QfBrightness::light, p, QfFontFamily::manrope);
  EXPECT_EQ(theme.pageBackground, p.background());
  EXPECT_EQ(theme.appBar.surfaceTint, p.barTint());
  // withAlpha takes a fraction from 0 to 1, so the selection is the accent at a quarter of full
  // opacity.
  EXPECT_EQ(theme.textSelection.selection, p.accent().withAlpha(0.25));
  EXPECT_EQ(theme.textSelection.cursor, p.caret());
  EXPECT_EQ(theme.hoverColor, p.text().withAlpha(0.06));
  EXPECT_EQ(theme.focusColor, p.accent().withAlpha(0.12));
  EXPECT_EQ(theme.highlightColor, p.text().withAlpha(0.1));
  EXPECT_EQ(theme.scrollbar->thumb, p.secondaryText().withAlpha(0.4));
  EXPECT_EQ(theme.tooltip->fill, p.menuFill());
  EXPECT_EQ(theme.tooltip->border, p.controlBorder());
  // Component themes carry their own text sizes: the tooltip is 12 and the dialog title 17, which
  // here equals titleMedium of the app theme.
  EXPECT_EQ(theme.tooltip->text.size, 12.0);
  EXPECT_EQ(theme.popupMenu->borderColor, p.text().withAlpha(0.14));
  EXPECT_EQ(theme.dialog->title.size, 17.0);
  // The family passed to buildAppTheme has to reach nested component styles too, not just the main
  // text theme.
  EXPECT_EQ(theme.dialog->title.family, "Manrope");
  EXPECT_EQ(theme.divider->color, p.divider());

  // A disabled menu item: secondary text for label and icon, and the basic pointer.
  const QfMenuItemTheme& item = *theme.menuItem;
  EXPECT_EQ(item.labelColorFor(false), p.secondaryText());
  EXPECT_EQ(item.iconColorFor(false), p.secondaryText());
  EXPECT_EQ(item.cursorFor(false), Qt::ArrowCursor);
  EXPECT_EQ(item.cursorFor(true), Qt::PointingHandCursor);
  // Without any state there is no overlay at all, which is nullopt and not a transparent colour.
  // The two overlays below use the same alphas as highlightColor (0.1) and hoverColor (0.06)
  // above.
  EXPECT_EQ(item.overlayFor(false, false, false), std::nullopt);
  EXPECT_EQ(item.overlayFor(true, true, false), p.text().withAlpha(0.1));
  EXPECT_EQ(item.overlayFor(false, false, true), p.text().withAlpha(0.06));

  // The plain theme data has none of the app's component themes.
  EXPECT_FALSE(buildThemeData(QfBrightness::light, p).menuItem.has_value());
}

TEST(ThemeDataTest, ScopeGivesStockWidgetsThePaletteAndAnnouncesRealChanges) {
  QWidget root;
  // Created before the scope is installed, so the checks show that install also reaches children
  // that already exist.
  auto* bar = new QScrollBar(&root);
  const QfPalette& forest = themeVariantPalettes().at(QfThemeVariant::forest);
  QfThemeScope* scope = QfThemeScope::install(&root, buildAppTheme(QfBrightness::dark, forest));
  EXPECT_EQ(bar->palette().color(QPalette::Window), forest.background().toQColor());
  EXPECT_EQ(bar->palette().color(QPalette::Text), forest.text().toQColor());
  EXPECT_EQ(bar->font().family(), "Noto Sans");
  EXPECT_EQ(bar->font().pixelSize(), 14);

  int changes = 0;
  QObject::connect(scope, &QfThemeScope::changed, [&] { ++changes; });
  // A newly built theme with the same contents: the scope has to compare values, not object
  // identity, to stay silent here.
  scope->setTheme(buildAppTheme(QfBrightness::dark, forest));  // equal by value
  EXPECT_EQ(changes, 0);
  const QfPalette& moss = themeVariantPalettes().at(QfThemeVariant::moss);
  // Installing again on the same root updates the scope already there: the signal counted is that
  // of the first scope, and it fires once.
  QfThemeScope::install(&root, buildAppTheme(QfBrightness::dark, moss));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bar->palette().color(QPalette::Window), moss.background().toQColor());
}

}  // namespace
