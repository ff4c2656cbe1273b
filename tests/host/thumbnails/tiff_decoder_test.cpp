/*
 * Paints one picture, writes it through Qt as a TIFF in several pixel formats, and checks what
 * decodeTiff makes of each file at three sizes. The reference is the in-memory image after
 * conversion to the case's format, so whatever that format drops is missing on both sides. Size,
 * alpha channel and four sampled colours are compared.
 */
#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/media_file.h"
#include "host/media/thumbs/picture.h"
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace vellora::host::thumbs;
using vellora::testing::media::near;

// libtiff's reading, averaged down while read, against the picture that was written, scaled
// (Qt's own reading of 16-bit alpha is off), for the layouts it takes: grey and RGB, 8 and 16 bits,
// with and without alpha.
TEST(TiffDecoderTest, EachLayoutMatchesQtsReading) {
  struct Case {
    const char* name;
    QImage::Format format;
    bool compressed;
  };
  const std::vector<Case> cases{
      {"8-bit RGB", QImage::Format_RGB888, false},
      {"8-bit RGB, LZW", QImage::Format_RGB888, true},
      {"8-bit grey", QImage::Format_Grayscale8, false},
      {"16-bit grey", QImage::Format_Grayscale16, true},
      {"16-bit RGBA", QImage::Format_RGBA64, false},
      {"8-bit RGBA", QImage::Format_ARGB32, true},
      {"8-bit RGBA premultiplied", QImage::Format_ARGB32_Premultiplied, false},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage picture(640, 400, QImage::Format_ARGB32);
  // The bottom right quarter is left unpainted, so the alpha layouts meet clear, half-transparent
  // (128) and opaque areas in one picture.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.fillRect(0, 0, 320, 200, QColor(220, 40, 30));
  painter.fillRect(320, 0, 320, 200, QColor(30, 200, 60, 128));
  painter.fillRect(0, 200, 320, 200, QColor(20, 40, 230));
  painter.end();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QString("%1.tif").arg(c.name));
    QImageWriter writer(file, "tiff");
    writer.setCompression(c.compressed ? 1 : 0);
    const QImage written = picture.convertToFormat(c.format);
    ASSERT_TRUE(writer.write(written));
    const std::optional<MediaFile> opened = MediaFile::open(file);
    ASSERT_TRUE(opened);
    // 640 is the picture's own longer side, 160 a quarter of it, and 100 gives the uneven factor
    // 6.4.
    for (const int side : {640, 160, 100}) {
      const QImage ours = decodeTiff(*opened, side);
      ASSERT_FALSE(ours.isNull()) << side;
      // Scaling is done premultiplied so that clear pixels lend no colour to their neighbours, and
      // to ours.size() so that both images share coordinates; the size itself is checked
      // separately.
      const QImage expected =
          written.convertToFormat(QImage::Format_ARGB32_Premultiplied)
              .scaled(ours.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32);
      EXPECT_EQ(ours.size(), fitWithin({640, 400}, side)) << side;
      EXPECT_EQ(ours.hasAlphaChannel(), written.hasAlphaChannel()) << side;
      const QImage actual = ours.convertToFormat(QImage::Format_ARGB32);
      // The points are the centres of the four quarters, such as (40, 25) at 160 × 100, far from
      // the edges where two scaling filters may differ.
      for (const QPoint at : {QPoint(ours.width() / 4, ours.height() / 4),
                              QPoint(ours.width() * 3 / 4, ours.height() / 4),
                              QPoint(ours.width() / 4, ours.height() * 3 / 4),
                              QPoint(ours.width() * 3 / 4, ours.height() * 3 / 4)}) {
        const QColor a = actual.pixelColor(at);
        const QColor e = expected.pixelColor(at);
        // A clear pixel has no colour to compare.
        EXPECT_TRUE((e.alpha() == 0 || near(a, e, 3)) && std::abs(a.alpha() - e.alpha()) <= 3)
            << side << " at " << at.x() << "," << at.y() << ": "
            << a.name(QColor::HexArgb).toStdString()
            << " != " << e.name(QColor::HexArgb).toStdString();
      }
    }
  }
}

}  // namespace
