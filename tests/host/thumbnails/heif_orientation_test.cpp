// HEIF pictures are shown the way their container turns and mirrors them, and the probe
// answers the stored size with that turn as the orientation, so both agree on the shape.

#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/picture.h"
#include "host/media/thumbs/thumbnails.h"
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

using namespace vellora::host::thumbs;
using namespace vellora::testing::media;

namespace {

// An upright picture with a coloured block in three corners: red top left, green top right,
// blue bottom left, grey elsewhere.
QImage cornerPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(128, 128, 128));
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 4, height / 4, Qt::red);
  painter.fillRect(width - width / 4, 0, width / 4, height / 4, Qt::green);
  painter.fillRect(0, height - height / 4, width / 4, height / 4, Qt::blue);
  return image;
}

// The stored picture that `orientation` turns into `upright` (6 and 8 undo each other; every
// other orientation undoes itself).
QImage storedFor(const QImage& upright, int orientation) {
  const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
  return oriented(upright, inverse);
}

// True when `actual` shows `expected` at a 3 × 3 grid of points inside its corner blocks and
// middle.
bool showsPicture(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) return false;
  for (const double fx : {0.1, 0.5, 0.9}) {
    for (const double fy : {0.1, 0.5, 0.9}) {
      const QPoint at(int(fx * actual.width()), int(fy * actual.height()));
      if (!near(actual.pixelColor(at), expected.pixelColor(at), 40)) return false;
    }
  }
  return true;
}

TEST(HeifOrientationTest, ContainerTurnGovernsThumbnailAndProbe) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage upright = cornerPicture(160, 120);
  struct Case {
    const char* name;
    int storedAs;   // how the pixels are stored: the orientation that makes them upright
    int container;  // the container's turn and mirror
    int exif;       // the EXIF tag inside (0: none)
    bool upright;   // shown upright, else as stored
  };
  const Case cases[] = {
      {"no turn", 1, 1, 0, true},
      {"container mirrors", 2, 2, 0, true},
      {"container turns half way", 3, 3, 0, true},
      {"container flips", 4, 4, 0, true},
      {"container mirrors and turns anticlockwise", 5, 5, 0, true},
      {"container turns clockwise", 6, 6, 0, true},
      {"container mirrors and turns clockwise", 7, 7, 0, true},
      {"container turns anticlockwise", 8, 8, 0, true},
      {"container and EXIF say the same, as phones write", 6, 6, 6, true},
      {"EXIF alone: the container shows the picture as stored", 6, 1, 6, false},
  };
  for (const Case& c : cases) {
    const QImage stored = storedFor(upright, c.storedAs);
    const QString file = dir.filePath("photo.heic");
    if (!writeHeic(file, stored, c.container, c.exif)) GTEST_SKIP() << "no HEVC encoder";
    const QImage shown = c.upright ? upright : stored;

    const auto result = thumbnails(file, {160}, false);
    ASSERT_TRUE(result) << c.name;
    const QImage thumb = QImage::fromData(result->first(), "JPEG");
    EXPECT_TRUE(showsPicture(thumb, shown)) << c.name;

    const std::optional<QVariantMap> probe = vellora::host::media::probe(file);
    ASSERT_TRUE(probe) << c.name;
    const QSize probed(int(probe->value("width").toLongLong()),
                       int(probe->value("height").toLongLong()));
    EXPECT_EQ(probed, stored.size()) << c.name;
    const qint64 orientation = probe->value("orientation").toLongLong();
    EXPECT_EQ(orientation, c.container) << c.name;
    EXPECT_EQ(orientation >= 5 ? probed.transposed() : probed, thumb.size()) << c.name;
  }
}

}  // namespace
