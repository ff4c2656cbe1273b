/*
 * Follows an icon from its enum member to its pixels: member to file name, file name to shipped
 * drawing, choice between the normal and the 16 pixel drawing, then tinting, caching and fitting
 * into a box. The naming tests walk the whole enum against the files on disk and the manifest, so
 * a new member needs all of these in step. The choice rule runs on a small table built for the
 * test, and painting is checked pixel by pixel on off-screen images. The last test places icon
 * widgets under a theme and settings to see which values they pick up.
 */
#include "app/kit/qf/icons.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/settings.h"
#include "app/kit/qf/theme_data.h"
#include "app/kit/qf/theme_scope.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora::kit;
using vellora::core::enumName;
using vellora::core::enumValues;

namespace {

// The rule puts an underscore before a capital and before a run of digits, so settings2 becomes
// settings_2. The older names depart from it, as forward10 does by having no underscore, and their
// spelling must match the files exactly.
TEST(QfIconsTest, FileNamesFollowTheNamingRuleAndItsSixExceptions) {
  const struct {
    QfIcons icon;
    const char* file;
  } cases[] = {
      {QfIcons::aIsForAutomatic, "a_is_for_automatic.svg"},
      {QfIcons::aspectRatio169, "aspect_ratio_169.svg"},
      {QfIcons::calendarSchedule31, "calendar_schedule_31.svg"},
      {QfIcons::cellphoneVibrationIntensity1, "cellphone_vibration_intensity_1.svg"},
      {QfIcons::settings2, "settings_2.svg"},
      {QfIcons::textHeading1, "text_heading_1.svg"},
      {QfIcons::zeroOneZeroOne, "zero_one_zero_one.svg"},
      {QfIcons::xLogo, "x_logo.svg"},
      {QfIcons::ai, "ai.svg"},
      {QfIcons::template_, "template.svg"},
      {QfIcons::elapsedTime, "elapsed_time.svg"},
      // The six older names.
      {QfIcons::calendarDate, "history_calendar_date.svg"},
      {QfIcons::calendarReturn, "history_calendar_return.svg"},
      {QfIcons::elpasedTime, "elapsed_time.svg"},
      {QfIcons::forward10, "forward10.svg"},
      {QfIcons::replay10, "replay10.svg"},
      {QfIcons::searchClose, "seach_close.svg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qfIconFileName(c.icon), QString::fromLatin1(c.file))
        << enumName(c.icon).toStdString();
    EXPECT_EQ(qfIconPath(c.icon), QStringLiteral("assets/icons/") + QLatin1String(c.file));
  }
}

TEST(QfIconsTest, The413MembersShare412Drawings) {
  const std::vector<QfIcons> members = enumValues<QfIcons>();
  EXPECT_EQ(members.size(), 413u);
  QSet<QString> files;
  for (QfIcons icon : members) files.insert(qfIconFileName(icon));
  // One fewer than the members, because elapsedTime and elpasedTime both use elapsed_time.svg.
  EXPECT_EQ(files.size(), 412);
  // The keyword member keeps its name.
  EXPECT_EQ(enumName(QfIcons::template_), QStringLiteral("template"));
  // Parsing also accepts the type name in front, and gives the member whose trailing underscore
  // avoids the C++ keyword.
  EXPECT_EQ(vellora::core::enumFromText<QfIcons>(u"QfIcons.template"), QfIcons::template_);
}

TEST(QfIconsTest, EveryMemberResolvesToAShippedDrawing) {
  for (QfIcons icon : enumValues<QfIcons>()) {
    const QfAssetIcon picture(icon);
    EXPECT_EQ(picture.asset.package, kQfAssetPackage);
    const QString file = qfAssetFile(picture.asset);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    QSvgRenderer renderer(file);
    // A file can exist and still be broken, so each one is parsed as SVG as well.
    EXPECT_TRUE(renderer.isValid()) << file.toStdString();
    // Scaling a picture into its box divides by this size, so it must not be empty.
    EXPECT_FALSE(picture.naturalSize().isEmpty()) << file.toStdString();
    EXPECT_EQ(QfIconAssetTable::kit().find(picture.asset.path) != nullptr, true);
    // The small drawing is optional; its file is demanded only where the icon claims to have one.
    if (qfIconHas16(icon)) {
      EXPECT_TRUE(QFileInfo::exists(qfAssetFile({kQfAssetPackage, qfIcon16Path(icon)})));
    }
  }
}

// The manifest in the repository is what the build copies from; it must name every member
// once, under the member's file name, from a package whose licence ships beside the drawings.
TEST(QfIconsTest, ManifestNamesEveryMemberWithItsSourceAndLicence) {
  QFile manifest(qEnvironmentVariable("VELLORA_SOURCE_DIR") +
                 QStringLiteral("/assets/icons/manifest.tsv"));
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
  const QMap<QString, QString> licences = {{"@tabler/icons", "MIT"}, {"simple-icons", "CC0-1.0"}};
  QStringList members;
  bool header = false;
  while (!manifest.atEnd()) {
    // readLine keeps the newline, so one character is cut off. The last line of the manifest needs
    // its newline too, or it would lose a real character.
    const QString line = QString::fromUtf8(manifest.readLine()).chopped(1);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    // split keeps empty cells, so an empty field still counts towards the five and is caught by
    // the check for that cell.
    const QStringList cells = line.split(u'\t');
    ASSERT_EQ(cells.size(), 5) << line.toStdString();
    // The first line that is neither empty nor a comment must be the column header.
    if (!header) {
      EXPECT_EQ(cells, (QStringList{"member", "file", "package", "source", "licence"}));
      header = true;
      continue;
    }
    const std::optional<QfIcons> icon = vellora::core::enumFromText<QfIcons>(cells[0]);
    // Stops here because the next check dereferences the icon.
    ASSERT_TRUE(icon.has_value()) << line.toStdString();
    EXPECT_EQ(cells[1], qfIconFileName(*icon)) << line.toStdString();
    ASSERT_TRUE(licences.contains(cells[2])) << line.toStdString();
    EXPECT_EQ(cells[4], licences.value(cells[2])) << line.toStdString();
    EXPECT_FALSE(cells[3].isEmpty());
    members << cells[0];
  }
  QStringList expected;
  for (QfIcons icon : enumValues<QfIcons>()) expected << enumName(icon);
  // Comparing the lists in order finds missing and repeated members, and also holds the manifest
  // to the order of the enum.
  EXPECT_EQ(members, expected);

  // Looks beside the running program, where the build puts the drawings, and not in the source
  // tree.
  const QString icons = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/icons/");
  for (const char* licence :
       {"LICENSE-tabler-icons.txt", "LICENSE-simple-icons.md", "DISCLAIMER-simple-icons.md"}) {
    EXPECT_TRUE(QFileInfo::exists(icons + QLatin1String(licence))) << licence;
  }
}

TEST(QfIconsTest, SixteenPixelDrawingIsChosenUpTo16PixelsOnAFixture) {
  // The heart has both drawings and the star only the normal one, so the cases do not depend on
  // which small drawings ship.
  const QfIconAssetTable table({
      {QfIcons::heart, "assets/icons/heart.svg", "assets/icons16/heart.svg"},
      {QfIcons::star, "assets/icons/star.svg", QString()},
  });
  const QfAssetRef heart{kQfAssetPackage, "assets/icons/heart.svg"};
  const QfAssetRef heart16{kQfAssetPackage, "assets/icons16/heart.svg"};
  const QfAssetRef star{kQfAssetPackage, "assets/icons/star.svg"};
  // The same path as the heart but without the kit's package: the table must not switch another
  // package's file.
  const QfAssetRef appHeart{QString(), "assets/icons/heart.svg"};
  const QfAssetRef unknown{kQfAssetPackage, "assets/icons/moon.svg"};
  // Every comparison with NaN is false, so an unknown size cannot count as small and the normal
  // drawing is used.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using O = std::optional<double>;
  const struct {
    const char* what;
    QfAssetRef asset;
    bool prefer16;
    // size decides when given; otherwise the larger of width and height does. So 12 x 20 counts as
    // 20 and stays normal, while 32 x 32 with size 16 takes the small drawing.
    O width, height, size;
    QfAssetRef expected;
  } cases[] = {
      {"size 16", heart, true, {}, {}, 16, heart16},
      {"size 16.5", heart, true, {}, {}, 16.5, heart},
      {"16-pixel drawing shown large", heart16, true, {}, {}, 24, heart},
      {"16-pixel drawing kept small", heart16, true, {}, {}, 12, heart16},
      {"preference off", heart, false, 12, 12, 12, heart},
      {"no size known", heart, true, {}, {}, {}, heart},
      {"larger of width and height", heart, true, 12, 20, {}, heart},
      {"width alone", heart, true, 12, {}, {}, heart16},
      {"height alone", heart, true, {}, 16, {}, heart16},
      {"explicit size wins", heart, true, 32, 32, 16, heart16},
      {"no 16-pixel drawing", star, true, {}, {}, 12, star},
      {"another package", appHeart, true, {}, {}, 12, appHeart},
      {"not in the table", unknown, true, {}, {}, 12, unknown},
      {"size not a number", heart16, true, {}, {}, nan, heart},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qfChooseIconAsset(c.asset, c.prefer16, c.width, c.height, c.size, table), c.expected)
        << c.what;
  }
}

TEST(QfIconsTest, KitTableOwnsEveryNormalPath) {
  for (QfIcons icon : enumValues<QfIcons>()) {
    const QfIconAssetTable::Entry* entry = QfIconAssetTable::kit().find(qfIconPath(icon));
    // Stops here because the entry is dereferenced next.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->normalPath, qfIconPath(icon));
  }
  // Without 16-pixel drawings nothing switches, whatever the size.
  const QfAssetIcon close(QfIcons::close);
  EXPECT_EQ(qfChooseIconAsset(close.asset, true, {}, {}, 12), close.asset);
}

// Paints on a transparent image of size times dpr pixels. With the pixel ratio set on the image,
// the box stays in logical units: 32 x 32 at ratio 2 gives 64 x 64 pixels, and the same box covers
// the same part.
QImage paintPicture(const QfIconPicture& picture, QSize size, QRectF box, double dpr = 1) {
  QImage image(size * dpr, QImage::Format_ARGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  picture.paint(painter, box);
  painter.end();
  return image;
}

TEST(QfIconsTest, TintKeepsOnlyTheShapeInTheColour) {
  const QfColor red = QfColor::fromArgb32(0xFFD01010);
  for (QfIcons icon : {QfIcons::heartFilled, QfIcons::appleLogo, QfIcons::calendar}) {
    // Every rendering must tint alike, so each icon is checked in all of them.
    for (QfIconRendering rendering : enumValues<QfIconRendering>()) {
      SCOPED_TRACE(enumName(icon).toStdString() + " " + enumName(rendering).toStdString());
      const QfIconPicture picture =
          qfIconsPicture(QfAssetIcon(icon), red, 48, 48, false, rendering);
      const QImage image = paintPicture(picture, QSize(48, 48), QRectF(0, 0, 48, 48))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
          // Premultiplied: every channel is the colour's times the coverage.
          const QRgb px = line[x];
          const int a = qAlpha(px);
          if (a == 255) ++opaque;
          // At coverage 128 red is 208 * 128 / 255, about 104. The tolerance of 2 absorbs rounding
          // in blending and in the format conversion.
          EXPECT_NEAR(qRed(px), 0xD0 * a / 255.0, 2);
          EXPECT_NEAR(qGreen(px), 0x10 * a / 255.0, 2);
          EXPECT_NEAR(qBlue(px), 0x10 * a / 255.0, 2);
        }
      }
      // A blank image would pass every channel check above with zeros, so some fully covered
      // pixels are required.
      EXPECT_GT(opaque, 20);
    }
  }
}

TEST(QfIconsTest, VectorAndRasterPaintTheSamePixels) {
  const QfColor blue = QfColor::fromArgb32(0xFF2050E0);
  for (double dpr : {1.0, 2.0}) {
    const QImage vector = paintPicture(
        qfIconsPicture(QfAssetIcon(QfIcons::folder), blue, 24, 24, false, QfIconRendering::vector),
        QSize(32, 32), QRectF(4, 4, 24, 24), dpr);
    const QImage raster = paintPicture(
        qfIconsPicture(QfAssetIcon(QfIcons::folder), blue, 24, 24, false, QfIconRendering::raster),
        QSize(32, 32), QRectF(4, 4, 24, 24), dpr);
    // Exact equality without a tolerance, at both pixel ratios, so switching the rendering cannot
    // shift or soften an icon.
    EXPECT_EQ(vector, raster) << dpr;
  }
}

TEST(QfIconsTest, RasterCacheIsKeyedByIconSizeColourAndPixelRatio) {
  // The cache is shared by the whole process, and earlier tests have painted icons into it.
  QfIconRasterCache::clear();
  const QfColor red = QfColor::fromArgb32(0xFFFF0000);
  const QfColor green = QfColor::fromArgb32(0xFF00FF00);
  auto draw = [](QfIcons icon, QfColor color, double size, double dpr,
                 QfIconRendering rendering = QfIconRendering::raster) {
    paintPicture(qfIconsPicture(QfAssetIcon(icon), color, size, size, false, rendering),
                 QSize(32, 32), QRectF(0, 0, size, size), dpr);
  };
  draw(QfIcons::heart, red, 24, 1);
  EXPECT_EQ(QfIconRasterCache::count(), 1);
  draw(QfIcons::heart, red, 24, 1);
  // The same key again is served from the cache and adds nothing.
  EXPECT_EQ(QfIconRasterCache::count(), 1);
  draw(QfIcons::heart, green, 24, 1);
  EXPECT_EQ(QfIconRasterCache::count(), 2);
  draw(QfIcons::heart, red, 16, 1);
  EXPECT_EQ(QfIconRasterCache::count(), 3);
  // Same logical size at twice the pixel ratio: it needs more pixels, so it is a separate entry.
  draw(QfIcons::heart, red, 24, 2);
  EXPECT_EQ(QfIconRasterCache::count(), 4);
  draw(QfIcons::star, red, 24, 1);
  EXPECT_EQ(QfIconRasterCache::count(), 5);
  // The moon has not been drawn since the clear, so a count still at 5 shows that vector painting
  // bypasses the cache.
  draw(QfIcons::moon, red, 24, 1, QfIconRendering::vector);
  EXPECT_EQ(QfIconRasterCache::count(), 5);
}

TEST(QfIconsTest, PictureIsFittedCentredAndClippedToItsBox) {
  QTemporaryDir dir;
  const QString file = dir.filePath("wide.svg");
  QFile svg(file);
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  // A rectangle 40 wide in a view box 20 wide, so it sticks out by 10 units on both sides.
  svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">)"
            R"(<rect x="-10" y="0" width="40" height="10" fill="#000"/></svg>)");
  // Flushes the drawing to disk before the picture reads it.
  svg.close();
  QfIconPicture picture;
  picture.asset = QfAssetRef{QString(), file};
  EXPECT_EQ(picture.naturalSize(), QSizeF(20, 10));
  picture.color = QfColor::fromArgb32(0xFF000000);
  const QImage image = paintPicture(picture, QSize(60, 60), QRectF(10, 10, 40, 40));
  // 20 x 10 scaled into 40 x 40: 40 x 20, centred, rows 20 to 40.
  EXPECT_EQ(image.pixelColor(30, 15).alpha(), 0);
  // The scale is the smaller of 40 / 20 and 40 / 10, so 2. The 20 rows of height then sit between
  // 10 rows of empty space above and below.
  EXPECT_EQ(image.pixelColor(30, 25).alpha(), 255);
  EXPECT_EQ(image.pixelColor(30, 45).alpha(), 0);
  // The drawing overflows its view box sideways; the box clips it.
  EXPECT_EQ(image.pixelColor(11, 25).alpha(), 255);
  // Unclipped, the rectangle would reach from x -10 to 70 and cover both of these pixels; the box
  // ends at 10 and 50.
  EXPECT_EQ(image.pixelColor(5, 25).alpha(), 0);
  EXPECT_EQ(image.pixelColor(55, 25).alpha(), 0);
}

TEST(QfIconsTest, IconTakesThePaletteIconColourAndTheKitSettingsOfItsPlace) {
  QWidget root;
  const QfPalette& dark = QfPalette::standardDark();
  QfThemeScope::install(&root, buildAppTheme(QfBrightness::dark, dark));
  // No colour is given, so this icon has to find one in the theme installed above it.
  auto* plain = new QfIcon(QfIcons::heart, 16, std::nullopt, QString(), &root);
  const QfColor red = QfColor::fromArgb32(0xFFFF0000);
  auto* coloured = new QfIcon(QfIcons::heart, 16, red, QStringLiteral("Favourite"), &root);
  EXPECT_EQ(plain->effectiveColor(), dark.icon());
  EXPECT_EQ(coloured->effectiveColor(), red);
  EXPECT_EQ(plain->size(), QSize(16, 16));
  // An icon without a label stays unnamed for accessibility and does not fall back to its enum
  // name.
  EXPECT_TRUE(plain->accessibleName().isEmpty());
  EXPECT_EQ(coloured->accessibleName(), QStringLiteral("Favourite"));

  // Without settings: raster, no 16-pixel preference; the app's settings switch both.
  EXPECT_EQ(plain->picture().rendering, QfIconRendering::raster);
  QfSettings settings;
  settings.iconRendering = QfIconRendering::vector;
  settings.preferIcons16 = true;
  // Installed after the icons were created, so they must look the settings up again and not keep
  // what they found first.
  QfSettingsScope::install(&root, settings);
  EXPECT_EQ(plain->picture().rendering, QfIconRendering::vector);
  // New settings leave the themed colour and the requested width as they were.
  EXPECT_EQ(plain->picture().color, dark.icon());
  EXPECT_EQ(plain->picture().width, 16);
}

}  // namespace
