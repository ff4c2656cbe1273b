/*
 * Starts the gallery program with command line choices and checks what it leaves behind: a grabbed
 * page on the background of the chosen palette, or exit code 2 and no file when a choice is
 * unknown. Both tests go through runGallery, which folds every kind of failure into one number.
 */
#include "app/kit/qf/theme_variant.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

QString galleryProgram() {
  return qEnvironmentVariable("VELLORA_BIN_DIR") + QStringLiteral("/vellora_gallery");
}

int runGallery(const QStringList& args, QString* errors = nullptr) {
  QProcess process;
  process.start(galleryProgram(), args);
  // A program that did not start or did not end within a minute gives -1, which neither expected
  // code, 0 or 2, can match.
  if (!process.waitForFinished(60'000)) return -1;
  if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
  // exitCode() is meaningful only after a normal exit, so a crash is reported as -1 too.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(GalleryTest, GrabbedPageIsPaintedOnThePalettesBackground) {
  struct Case {
    const char* mode;
    const char* variant;
    const QfPalette& palette;
  };
  const Case cases[] = {
      {"dark", "standard", QfPalette::standardDark()},
      {"dark", "midnight", themeVariantPalettes().at(QfThemeVariant::midnight)},
      {"light", "standard", QfPalette::standardLight()},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.variant);
    const QString file = dir.filePath(QStringLiteral("%1-%2.png").arg(c.mode, c.variant));
    QString errors;
    ASSERT_EQ(
        runGallery({"--page", "theme", "--mode", c.mode, "--variant", c.variant, "--grab", file},
                   &errors),
        0)
        << errors.toStdString();
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 600);
    const QColor expected = c.palette.background().toQColor();
    EXPECT_EQ(image.pixelColor(2, 2), expected);
    // The opposite corner shows that the background reaches the end of the long page and not just
    // its top.
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), expected);
  }
}

TEST(GalleryTest, RefusesUnknownChoices) {
  QTemporaryDir dir;
  const QString file = dir.filePath("x.png");
  EXPECT_EQ(runGallery({"--mode", "sepia", "--grab", file}), 2);
  EXPECT_EQ(runGallery({"--variant", "teal", "--grab", file}), 2);
  EXPECT_EQ(runGallery({"--page", "nowhere", "--grab", file}), 2);
  // All three refusals named the same file, so one check covers them: none got as far as writing
  // it.
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
