/*
 * Checks thumbnails(), pixels() and the fallback against pictures whose right answer is known in
 * advance. Tests write a generated file into a temporary folder, run it through the decoders and
 * compare sizes and a few sampled colours. The corner picture carries most of this: three
 * differently coloured corners and a grey one tell apart the eight ways a picture can be turned or
 * mirrored. Colours are compared with a tolerance since JPEG and video coding shift them, whereas
 * the bytes of a pixel map made from a PNG are compared exactly.
 */
#include "host/media/thumbs/thumbnails.h"
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <QtEndian>

#include <zlib.h>

#include <sys/stat.h>

using namespace vellora::host::thumbs;
using namespace vellora::testing::media;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);

// An upright picture with a coloured block in three corners: red top left, green top right,
// blue bottom left, grey elsewhere.
QImage cornerPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kGrey);
  QPainter painter(&image);
  const int w = width / 4;
  const int h = height / 4;
  painter.fillRect(0, 0, w, h, kRed);
  painter.fillRect(width - w, 0, w, h, kGreen);
  painter.fillRect(0, height - h, w, h, kBlue);
  return image;
}

// Expects the three corner colours of cornerPicture() in a picture of any size.
void expectUpright(const QImage& image, const std::string& label) {
  ASSERT_FALSE(image.isNull()) << label;
  // The samples lie a sixteenth in from the edges, well inside blocks that are a quarter of each
  // side. A 150 × 100 picture is read at x 9 and 140, y 6 and 93, away from edges blurred by
  // scaling.
  const int x0 = image.width() / 16;
  const int y0 = image.height() / 16;
  const int x1 = image.width() - 1 - x0;
  const int y1 = image.height() - 1 - y0;
  EXPECT_TRUE(near(image.pixelColor(x0, y0), kRed)) << label << " top left";
  EXPECT_TRUE(near(image.pixelColor(x1, y0), kGreen)) << label << " top right";
  EXPECT_TRUE(near(image.pixelColor(x0, y1), kBlue)) << label << " bottom left";
  EXPECT_TRUE(near(image.pixelColor(x1, y1), kGrey)) << label << " bottom right";
}

QImage decoded(const QByteArray& jpeg) {
  return QImage::fromData(jpeg, "JPEG");
}

// The picture carried by a "pixels" map, checked for its exact byte length.
QImage fromPixels(const QVariantMap& map) {
  const int width = static_cast<int>(map.value("width").toLongLong());
  const int height = static_cast<int>(map.value("height").toLongLong());
  const QByteArray bytes = map.value("bytes").toByteArray();
  EXPECT_EQ(bytes.size(), qsizetype(width) * height * 4);
  // The image below reads straight from `bytes`, so a wrong length must stop here or it would read
  // past the end.
  if (bytes.size() != qsizetype(width) * height * 4) return {};
  QImage image(reinterpret_cast<const uchar*>(bytes.constData()), width, height, width * 4,
               QImage::Format_ARGB32_Premultiplied);
  // A deep copy, because the wrapping image only points into `bytes`, which is gone when the
  // function returns.
  return image.copy();
}

class ThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QString write(const QString& name, const QByteArray& bytes) {
    writeFile(path(name), bytes);
    return path(name);
  }
  QTemporaryDir dir_;
};

// The longer side is fitted to the size asked and the other follows in proportion: 333 gives 3000
// × 333 / 4000 = 249.75, rounded to 250.
TEST_F(ThumbnailsTest, TwelveMegapixelJpegGivesEachSizeInTheOrderAsked) {
  const QString photo = write("photo.jpg", jpegBytes(cornerPicture(4000, 3000)));
  struct Case {
    QList<qint64> sizes;
    QList<QSize> expected;
  };
  const std::vector<Case> cases{
      {{512, 256}, {{512, 384}, {256, 192}}},
      {{256, 512}, {{256, 192}, {512, 384}}},
      // Never enlarged; sizes of 0 or below give a single pixel.
      {{8000, 0, -3}, {{4000, 3000}, {1, 1}, {1, 1}}},
      {{333}, {{333, 250}}},
  };
  for (const Case& c : cases) {
    const auto result = thumbnails(photo, c.sizes, false);
    ASSERT_TRUE(result) << c.sizes.first();
    ASSERT_EQ(result->size(), c.expected.size());
    for (int i = 0; i < c.expected.size(); ++i) {
      const QImage image = decoded(result->at(i));
      EXPECT_EQ(image.size(), c.expected[i]) << c.sizes[i];
      // The single-pixel results have no corners to look at.
      if (image.width() > 16) expectUpright(image, std::to_string(c.sizes[i]));
    }
  }
}

TEST_F(ThumbnailsTest, EveryExifOrientationComesOutUpright) {
  // The upright picture is 300 × 200; the stored one is laid out as orientation n says
  // (which side row 0 and column 0 show), sampled pixel by pixel from the upright one.
  const QImage upright = cornerPicture(300, 200);
  const int uw = upright.width();
  const int uh = upright.height();
  for (int n = 1; n <= 8; ++n) {
    // Orientations 5 to 8 swap the axes, so their stored picture is 200 × 300.
    const bool turned = n >= 5;
    const int sw = turned ? uh : uw;
    const int sh = turned ? uw : uh;
    QImage stored(sw, sh, QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < sw; ++x) {
        int ux = x;
        int uy = y;
        // Finds the upright pixel that belongs at stored (x, y). For orientation 6 stored (0, 0)
        // takes upright (299, 0), the green corner, and a quarter turn clockwise brings it back to
        // the top right.
        switch (n) {
          case 2:
            ux = sw - 1 - x;
            break;
          case 3:
            ux = sw - 1 - x;
            uy = sh - 1 - y;
            break;
          case 4:
            uy = sh - 1 - y;
            break;
          case 5:
            ux = y;
            uy = x;
            break;
          case 6:
            ux = sh - 1 - y;
            uy = x;
            break;
          case 7:
            ux = sh - 1 - y;
            uy = sw - 1 - x;
            break;
          case 8:
            ux = y;
            uy = sw - 1 - x;
            break;
          default:
            break;
        }
        stored.setPixel(x, y, upright.pixel(ux, uy));
      }
    }
    const QString file = write(QString("o%1.jpg").arg(n), jpegBytes(stored, n));
    const auto result = thumbnails(file, {150}, false);
    ASSERT_TRUE(result) << n;
    const QImage thumb = decoded(result->first());
    EXPECT_EQ(thumb.size(), QSize(150, 100)) << n;
    expectUpright(thumb, "thumbnail, orientation " + std::to_string(n));

    // The limit of 1000 is above the picture's longer side, so the full 300 × 200 must come back,
    // turned but not scaled.
    const auto map = pixels(file, 1000);
    ASSERT_TRUE(map) << n;
    const QImage picture = fromPixels(*map);
    EXPECT_EQ(picture.size(), upright.size()) << n;
    expectUpright(picture, "pixels, orientation " + std::to_string(n));
  }
}

TEST_F(ThumbnailsTest, TransparencyIsWhiteInThumbnailsAndKeptPremultipliedInPixels) {
  QImage rgba(200, 100, QImage::Format_ARGB32);
  rgba.fill(Qt::transparent);
  QPainter painter(&rgba);
  // Source mode stores colour and alpha as given instead of blending them with what is there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(0, 0, 100, 100, QColor(255, 0, 0, 255));
  painter.fillRect(100, 0, 50, 100, QColor(0, 0, 255, 128));
  painter.end();
  const QString png = path("alpha.png");
  ASSERT_TRUE(rgba.save(png, "PNG"));

  const auto result = thumbnails(png, {100}, false);
  ASSERT_TRUE(result);
  const QImage thumb = decoded(result->first());
  ASSERT_EQ(thumb.size(), QSize(100, 50));
  // The thumbnail is half as large, so x 20, 62 and 90 read the stored columns near 40, 124 and
  // 180: opaque red, half blue and transparent.
  EXPECT_TRUE(near(thumb.pixelColor(20, 25), kRed));
  EXPECT_TRUE(near(thumb.pixelColor(90, 25), kWhite));           // transparent
  EXPECT_TRUE(near(thumb.pixelColor(62, 25), {127, 127, 255}));  // half blue over white

  const auto map = pixels(png, 1000);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->value("width").toLongLong(), 200);
  EXPECT_EQ(map->value("height").toLongLong(), 100);
  const QByteArray bytes = map->value("bytes").toByteArray();
  ASSERT_EQ(bytes.size(), 200 * 100 * 4);
  const auto pixelAt = [&](int x, int y) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (y * 200 + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};  // blue, green, red, alpha
  };
  EXPECT_EQ(pixelAt(10, 10), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(199, 99), (std::vector<int>{0, 0, 0, 0}));
  // Blue 255 at alpha 128 is stored as 255 × 128 / 255 = 128.
  EXPECT_EQ(pixelAt(120, 50), (std::vector<int>{128, 0, 0, 128}));  // premultiplied
}

TEST_F(ThumbnailsTest, PixelsAreScaledToTheMaximumSide) {
  const QString photo = write("wide.jpg", jpegBytes(cornerPicture(1000, 500)));
  const auto map = pixels(photo, 100);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->value("width").toLongLong(), 100);
  EXPECT_EQ(map->value("height").toLongLong(), 50);
  EXPECT_EQ(map->value("bytes").toByteArray().size(), 20000);
  expectUpright(fromPixels(*map), "pixels");
  // A maximum of 0 gives no result here, unlike a 0 among the thumbnail sizes, which gives one
  // pixel when another size is positive.
  EXPECT_FALSE(pixels(photo, 0));
}

TEST_F(ThumbnailsTest, EmbeddedColourProfileIsConvertedToSrgb) {
  const QColorSpace adobe(QColorSpace::AdobeRgb);
  const QColor stored(40, 160, 90);
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(stored);
  const QString file = write("adobe.jpg", jpegBytes(picture, 0, adobe.iccProfile()));
  // Qt converts a single pixel of the same colour to give the expected value.
  QImage expected(1, 1, QImage::Format_RGB32);
  expected.fill(stored);
  expected.setColorSpace(adobe);
  expected.convertToColorSpace(QColorSpace::SRgb);
  // Some channel must move by more than 8, so that a decoder ignoring the profile cannot slip
  // through the tolerance of 6 below.
  ASSERT_FALSE(near(expected.pixelColor(0, 0), stored, 8)) << "the fixture shows no difference";

  const auto result = thumbnails(file, {32}, false);
  ASSERT_TRUE(result);
  EXPECT_TRUE(near(decoded(result->first()).pixelColor(16, 16), expected.pixelColor(0, 0), 6));
}

TEST_F(ThumbnailsTest, HeicIsDecodedThroughLibheif) {
  const QString heic = path("photo.heic");
  if (!writeHeic(heic, cornerPicture(640, 480))) GTEST_SKIP() << "no HEVC encoder";
  const auto result = thumbnails(heic, {256, 64}, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(decoded(result->at(1)).size(), QSize(64, 48));
  const QImage thumb = decoded(result->at(0));
  EXPECT_EQ(thumb.size(), QSize(256, 192));
  expectUpright(thumb, "heic");
}

TEST_F(ThumbnailsTest, CameraRawUsesItsEmbeddedPreviewTurnedByTheRawOrientation) {
  // The preview is stored landscape, with red where the upright picture has its top right:
  // orientation 6 (a quarter clockwise) brings red to the top left.
  const QImage upright = cornerPicture(200, 300);
  // Turned a quarter anticlockwise to 300 × 200. The preview JPEG gets no EXIF block of its own,
  // so the raw file's tag is the only source of the turn.
  const QImage stored = upright.transformed(QTransform().rotate(-90));
  const QString raw = write("shot.dng", rawWithPreview(jpegBytes(stored), 6));
  const auto result = thumbnails(raw, {150}, false);
  ASSERT_TRUE(result);
  const QImage thumb = decoded(result->first());
  EXPECT_EQ(thumb.size(), QSize(100, 150));
  expectUpright(thumb, "raw preview");
}

TEST_F(ThumbnailsTest, VideoFrameIsTurnedByTheTrackRotation) {
  struct Case {
    const char* name;
    bool quarterTurn;
    bool videoFlag;
    QSize expected;
    QPoint bluePoint;
    QPoint redPoint;
  };
  // The points sit in the middle of each colour half: left and right in landscape, top and bottom
  // once the clip is turned clockwise.
  const std::vector<Case> cases{
      {"landscape", false, true, {256, 192}, {40, 96}, {216, 96}},
      {"landscape tried as an image first", false, false, {256, 192}, {40, 96}, {216, 96}},
      {"portrait", true, true, {192, 256}, {96, 40}, {96, 216}},
  };
  for (const Case& c : cases) {
    // The flag prints as 0 or 1, so both landscape cases write 0.mp4, which the pixels check after
    // the loop reads again.
    const QString movie = path(QString("%1.mp4").arg(c.quarterTurn));
    ASSERT_TRUE(writeMp4(movie, 320, 240, c.quarterTurn)) << c.name;
    const auto result = thumbnails(movie, {256, 128}, c.videoFlag);
    ASSERT_TRUE(result) << c.name;
    const QImage thumb = decoded(result->at(0));
    EXPECT_EQ(thumb.size(), c.expected) << c.name;
    EXPECT_TRUE(near(thumb.pixelColor(c.bluePoint), kBlue, 40)) << c.name;
    EXPECT_TRUE(near(thumb.pixelColor(c.redPoint), kRed, 40)) << c.name;
    EXPECT_EQ(decoded(result->at(1)).size(), c.expected / 2) << c.name;
  }
  // "pixels" of a video reaches the fallback too.
  const auto map = pixels(path("0.mp4"), 160);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->value("width").toLongLong(), 160);
  EXPECT_EQ(map->value("height").toLongLong(), 120);
}

TEST_F(ThumbnailsTest, PhotoSentAsVideoGoesThroughTheFallback) {
  const QString photo = write("photo.jpg", jpegBytes(cornerPicture(640, 480)));
  const auto result = thumbnails(photo, {320}, true);
  ASSERT_TRUE(result);
  const QImage thumb = decoded(result->first());
  EXPECT_EQ(thumb.size(), QSize(320, 240));
  expectUpright(thumb, "fallback");
}

TEST_F(ThumbnailsTest, FallbackGivesUpAtItsDeadline) {
  const QString movie = path("clip.mp4");
  ASSERT_TRUE(writeMp4(movie, 320, 240, false));
  // The same clip yields a picture under the default deadline, so the empty result below comes
  // from the time limit and not from the file.
  EXPECT_FALSE(quickLookThumbnail(movie, 128).isNull());
  EXPECT_TRUE(quickLookThumbnail(movie, 128, std::chrono::milliseconds(0)).isNull());
}

// Runs each bad file through thumbnails() with both values of the video flag and through pixels(),
// so the image path and the fallback both have to turn it down.
TEST_F(ThumbnailsTest, BadInputGivesNoneWithoutCrashingOrBlocking) {
  const QByteArray good = jpegBytes(cornerPicture(640, 480));
  // A JPEG whose frame header announces 60000 × 60000 pixels: the dimensions sit in the SOF
  // segment, found by its marker.
  QByteArray huge = good;
  const qsizetype sof = huge.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  // Behind the two marker bytes come a two-byte length and one byte of precision, which puts the
  // height at 5 and the width at 7.
  qToBigEndian<quint16>(60000, huge.data() + sof + 5);
  qToBigEndian<quint16>(60000, huge.data() + sof + 7);
  // A PNG whose header announces 40000 × 40000 pixels (the header's checksum is not checked
  // by every reader, so it is kept right).
  QImage small(8, 8, QImage::Format_RGB32);
  small.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
  }
  // Eight signature bytes, a four-byte length and the "IHDR" name come first, so the width is at
  // 16 and the height at 20. The checksum at 29 covers the name and 13 data bytes, 17 in all, and
  // must be computed after both are changed.
  qToBigEndian<quint32>(40000, png.data() + 16);
  qToBigEndian<quint32>(40000, png.data() + 20);
  qToBigEndian<quint32>(
      static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17)),
      png.data() + 29);
  const QString fifo = path("pipe.mp4");
  // Opening a pipe for reading normally waits for a writer, and none ever comes, so code that
  // opens it like a plain file would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QByteArray random(4096, Qt::Uninitialized);
  // A fixed formula gives the same noise on each run, so a failure can be repeated.
  for (int i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919) >> 3);

  const std::vector<std::pair<const char*, QString>> cases{
      {"missing file", path("gone.jpg")},
      {"empty path", QString()},
      {"folder", dir_.path()},
      {"fifo", fifo},
      {"text", write("notes.txt", "just some words\n")},
      {"empty mp4", write("empty.mp4", {})},
      {"random heic", write("random.heic", random)},
      {"random jpg", write("random.jpg", random)},
      {"jpeg header only", write("header.jpg", good.left(200))},
      {"jpeg over the pixel cap", write("huge.jpg", huge)},
      {"png over the pixel cap", write("huge.png", png)},
  };
  for (const auto& [name, file] : cases) {
    EXPECT_FALSE(thumbnails(file, {256}, false)) << name;
    EXPECT_FALSE(thumbnails(file, {256}, true)) << name;
    EXPECT_FALSE(pixels(file, 256)) << name;
  }
  // A JPEG cut off half way still shows the part that arrived, as other viewers do.
  EXPECT_TRUE(thumbnails(write("half.jpg", good.left(good.size() / 2)), {256}, false));
  // A list without a positive size gives no result at all, while 0 and -3 next to 8000 in the
  // first test each give a single pixel.
  EXPECT_FALSE(thumbnails(write("ok.jpg", good), {0, -1}, false)) << "no positive size";
}

}  // namespace
