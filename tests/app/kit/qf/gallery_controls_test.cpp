/*
 * Runs the gallery program once per mode as a separate process, has it save its controls page to a
 * temporary PNG, and judges the result by the image's height and by two pixels near opposite
 * corners that must show the mode's background.
 */
#include "app/kit/qf/palette.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

TEST(GalleryControlsTest, ControlsPageIsGrabbedInLightAndDark) {
  QTemporaryDir dir;
  for (const char* mode : {"light", "dark"}) {
    SCOPED_TRACE(mode);
    const QString file = dir.filePath(QStringLiteral("controls-%1.png").arg(mode));
    QProcess gallery;
    gallery.start(qEnvironmentVariable("VELLORA_BIN_DIR") + QStringLiteral("/vellora_gallery"),
                  {"--page", "controls", "--mode", mode, "--grab", file});
    // Exit code and image mean nothing until the process has ended, so a timeout stops the test
    // here.
    ASSERT_TRUE(gallery.waitForFinished(60'000));
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // Both icon sheets (413 icons at 24 px with names, then at 16 px) make a long page.
    EXPECT_GT(image.height(), 2500);
    const QfPalette& palette = QLatin1String(mode) == QLatin1String("dark")
                                   ? QfPalette::standardDark()
                                   : QfPalette::standardLight();
    EXPECT_EQ(image.pixelColor(2, 2), palette.background().toQColor());
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3),
              palette.background().toQColor());
  }
}

}  // namespace
