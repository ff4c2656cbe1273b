#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"
#include "tests/host/probe/probe_fixtures.h"
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace vellora::host;
namespace fx = vellora::testing::probe;
using vellora::testing::media::near;

// The probe tells the stored size and the orientation; the thumbnail shows the picture turned.
// Whatever the format, the two must describe the same shape, and the picture must stand up.
TEST(ProbeAgreementTest, ThumbnailHasTheShapeTheProbeDescribes) {
  struct Case {
    const char* file;
    QSize stored;
    int orientation;
    QSize thumbnail;  // for 512
  };
  const std::vector<Case> cases{
      {"exif.png", {300, 200}, 6, {200, 300}},
      {"exif.webp", {300, 200}, 8, {200, 300}},
      {"turned.webp", {300, 200}, 3, {300, 200}},
      {"exif.tif", {300, 200}, 6, {200, 300}},
      // Above Qt's own 128 MB read limit, which used to send it to the fallback unturned.
      {"scan-48mp.tif", {8000, 6000}, 6, {384, 512}},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Stored: red in the top left corner, the rest grey. Turned upright by orientation 6 the
    // red is in the top right, by 8 in the bottom left, by 3 in the bottom right.
    QImage stored(c.stored, QImage::Format_RGB32);
    stored.fill(QColor(128, 128, 128));
    QPainter(&stored).fillRect(0, 0, c.stored.width() / 4, c.stored.height() / 4, Qt::red);
    const QString file = dir.filePath(c.file);
    ASSERT_TRUE(stored.save(file, nullptr, 100));
    fx::Exif exif;
    exif.orientation = c.orientation;
    ASSERT_TRUE(fx::writeExif(file, exif));

    const std::optional<QVariantMap> probe = media::probe(file);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->value("width"), QVariant(qint64{c.stored.width()}));
    EXPECT_EQ(probe->value("height"), QVariant(qint64{c.stored.height()}));
    EXPECT_EQ(probe->value("orientation"), QVariant(qint64{c.orientation}));

    const auto result = thumbs::thumbnails(file, {512}, false);
    ASSERT_TRUE(result);
    const QImage thumb = QImage::fromData(result->first(), "JPEG");
    EXPECT_EQ(thumb.size(), c.thumbnail);
    const QPoint red = c.orientation == 6   ? QPoint(thumb.width() - 8, 8)
                       : c.orientation == 8 ? QPoint(8, thumb.height() - 8)
                                            : QPoint(thumb.width() - 8, thumb.height() - 8);
    EXPECT_TRUE(near(thumb.pixelColor(red), Qt::red)) << thumb.pixelColor(red).name().toStdString();
    EXPECT_TRUE(
        near(thumb.pixelColor(thumb.width() / 2, thumb.height() / 2), QColor(128, 128, 128)));
  }
}

}  // namespace
