/*
 * Follows text styles from font files to the style a widget gets. The fixture registers the kit's
 * fonts once, then the tests look at the real font data behind each family and weight, at the
 * report for missing files, and at the way a style is put together from the nearest settings and
 * theme. Another test holds on to addresses to show that cached styles outlive a change of family.
 * The flag text test at the end needs no fonts and so uses no fixture.
 */
#include "app/kit/qf/typography.h"
#include "app/core/log.h"
#include "app/kit/qf/flag_text.h"
#include "app/kit/qf/font_family.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"
#include "app/kit/qf/theme_variant.h"

#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

// Registration is done once for the suite because application fonts belong to the whole process,
// not to a single test.
class TypographyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const KitFontRegistration fonts = registerKitFonts();
    ASSERT_TRUE(fonts.ok()) << fonts.failed.join(", ").toStdString();
    // Three families with four weights each, 400 to 700, make 12 files.
    ASSERT_EQ(fonts.registered, 12);
  }
};

// The weight class the font file itself declares (OS/2 usWeightClass): a weight drawn by
// emboldening the regular file would still read 400 here.
int fileWeight(const QRawFont& raw) {
  // Font tables are big-endian. In OS/2 the weight follows two 16-bit fields, so it sits at bytes
  // 4 and 5 and needs at least 6 bytes; a missing table comes back empty and gives -1, which
  // matches no expected weight.
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() < 6) return -1;
  return qFromBigEndian<quint16>(os2.constData() + 4);
}

TEST_F(TypographyTest, EveryFamilyResolvesEachWeightToItsOwnFile) {
  for (QfFontFamily family : vellora::core::enumValues<QfFontFamily>()) {
    for (int weight : {400, 500, 600, 700}) {
      SCOPED_TRACE(fontFamilyDisplayName(family).toStdString() + " " + std::to_string(weight));
      // QFont is only a request and Qt may substitute another font, so the checks below read the
      // raw font that was really chosen.
      const QFont font = fontFamilyTextStyle(family, weight).withSize(14).toFont();
      const QRawFont raw = QRawFont::fromFont(font);
      ASSERT_TRUE(raw.isValid());
      EXPECT_EQ(raw.familyName(), fontFamilyDisplayName(family));
      EXPECT_EQ(fileWeight(raw), weight);
      // Qt's own view of the matched font has to agree with the file as well, or its weight
      // matching would differ from what is drawn.
      EXPECT_EQ(QFontInfo(font).weight(), weight);
    }
  }
}

TEST_F(TypographyTest, MissingFontFilesAreReportedAndLogged) {
  QStringList lines;
  // The sink writes into a local list, so the former one is put back before the checks, where a
  // failing ASSERT would leave the test early.
  auto previous = vellora::core::setLogSink([&](const QString& line) { lines << line; });
  QTemporaryDir empty;
  // An existing but empty directory makes all 12 files fail. The fonts registered by the fixture
  // stay available to later tests.
  const KitFontRegistration result = registerKitFonts(empty.path());
  vellora::core::setLogSink(previous);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.failed.size(), 12);
  // Guards first() below, which must not be called on an empty list.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith("app: fonte não registrada: "))
      << lines.first().toStdString();
}

TEST_F(TypographyTest, StylesFollowTheKitSettingsAndPaletteOfTheirPlace) {
  // With no scope installed above it, a widget still gets usable default settings.
  QWidget bare;
  EXPECT_EQ(QfSettings::of(&bare).fontFamily, QfFontFamily::notoSans);
  EXPECT_EQ(QfSettings::of(&bare).iconRendering, QfIconRendering::raster);
  EXPECT_FALSE(QfSettings::of(&bare).preferIcons16);

  QWidget root;
  auto* child = new QWidget(&root);
  const QfPalette& ocean = themeVariantPalettes().at(QfThemeVariant::ocean);
  QfThemeScope::install(&root, buildAppTheme(QfBrightness::light, ocean));
  // The theme was built with its default family, Noto Sans, while the settings ask for Manrope.
  // The styles below show who decides what: the family comes from the settings, the colour from
  // the theme's palette.
  QfSettingsScope::install(&root, QfSettings{.fontFamily = QfFontFamily::manrope});

  // Asked for on the child although both scopes sit on the root, so the lookup has to climb the
  // parents. Only a size is given; the weight falls to 400.
  const QfTextStyle body = QfTypography::style(child, 14);
  EXPECT_EQ(body.family, "Manrope");
  EXPECT_EQ(body.weight, 400);
  EXPECT_EQ(body.size, 14.0);
  EXPECT_EQ(body.color, ocean.text());
  EXPECT_TRUE(body.ellipsis);

  struct Preset {
    QfTextStyle style;
    double size;
    int weight;
    QfColor color;
  };
  // The number in a preset's name is its size. Of the five, secondary12 alone takes the secondary
  // text colour.
  const Preset presets[] = {
      {QfTypography::label13(child), 13, 500, ocean.text()},
      {QfTypography::body14(child), 14, 400, ocean.text()},
      {QfTypography::body12(child), 12, 400, ocean.text()},
      {QfTypography::secondary12(child), 12, 400, ocean.secondaryText()},
      {QfTypography::title14(child), 14, 600, ocean.text()},
  };
  for (const Preset& p : presets) {
    EXPECT_EQ(p.style.size, p.size);
    EXPECT_EQ(p.style.weight, p.weight);
    EXPECT_EQ(p.style.color, p.color);
    EXPECT_EQ(p.style.family, "Manrope");
  }
}

TEST_F(TypographyTest, ChangingTheFamilyKeepsEarlierCacheEntries) {
  QWidget root;
  auto* scope = QfSettingsScope::install(&root, QfSettings{.fontFamily = QfFontFamily::notoSans});
  // Keeps the address, not a copy: the test is about the identity of the cached object, which
  // callers may hold by reference.
  const QfTextStyle* noto = &QfTypography::weightedStyleOf(&root, 600);
  int changes = 0;
  QObject::connect(scope, &QfSettingsScope::changed, [&] { ++changes; });

  scope->setSettings(QfSettings{.fontFamily = QfFontFamily::ibmPlexSans});
  // Setting equal values must not emit the signal, so the count stays at 1 after two calls.
  scope->setSettings(QfSettings{.fontFamily = QfFontFamily::ibmPlexSans});  // no change
  EXPECT_EQ(changes, 1);
  const QfTextStyle& plex = QfTypography::weightedStyleOf(&root, 600);
  EXPECT_EQ(plex.family, "IBM Plex Sans");
  // Asking again with the same family and weight returns the same object, so the reference stays
  // good between calls.
  EXPECT_EQ(&QfTypography::weightedStyleOf(&root, 600), &plex);
  // The old entry is still the same cached object.
  EXPECT_EQ(&QfTypography::weightedStyle(QfFontFamily::notoSans, 600), noto);
  // Reading through the old pointer shows that the entry kept its contents and was not overwritten
  // by the new family.
  EXPECT_EQ(noto->family, "Noto Sans");
}

TEST_F(TypographyTest, AMissingOrUnknownFamilyReadsAsNotoSans) {
  EXPECT_EQ(parseFontFamily(u"QfFontFamily.manrope"), QfFontFamily::manrope);
  // Unset and unknown texts both give the default family, so reading a setting never fails on
  // them.
  EXPECT_EQ(parseFontFamily(u""), QfFontFamily::notoSans);
  EXPECT_EQ(parseFontFamily(u"comicSans"), QfFontFamily::notoSans);
}

TEST(FlagTextTest, FlagsSplitTheTextIntoPictureAndRuns) {
  // A flag is a pair of regional indicator characters, here B and R, each of which takes two
  // UTF-16 units; the splitter has to match all four units as one flag.
  const QString flag = QStringLiteral("\U0001F1E7\U0001F1F7");
  using P = QfFlagTextPiece;
  // A picture piece has no text, while a run keeps its spaces, such as the one before the flag.
  // Two flags in a row give two pictures with no empty run between them, and an empty text gives
  // no pieces.
  const std::pair<QString, QList<P>> cases[] = {
      {"Feito no Brasil", {P{false, "Feito no Brasil"}}},
      {flag, {P{true, {}}}},
      {"Feito com carinho " + flag, {P{false, "Feito com carinho "}, P{true, {}}}},
      {flag + flag + " ok", {P{true, {}}, P{true, {}}, P{false, " ok"}}},
      {"", {}},
  };
  for (const auto& [text, pieces] : cases) {
    EXPECT_EQ(splitFlagText(text), pieces) << text.toStdString();
  }
  // Screen readers hear the text as written, flag included.
  QfFlagText label("Feito no Brasil " + flag);
  EXPECT_EQ(label.accessibleName(), "Feito no Brasil " + flag);
}

}  // namespace
