// Video frames and the FFmpeg fallback: high-dynamic-range colour, pixel aspect and the
// memory budget of a picture that FFmpeg decodes.

#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"
#include "tests/host/probe/probe_fixtures.h"
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cmath>

using namespace vellora::host::thumbs;
namespace fx = vellora::testing::probe;

namespace {

// The largest difference, over every 8 × 8 cell and colour channel, between the cells' mean
// values of two pictures of the same size; cells that meet `skipped` are left out.
double largestCellError(const QImage& actual, const QImage& expected, QRect skipped = {}) {
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  const QImage e = expected.convertToFormat(QImage::Format_RGB32);
  double largest = 0;
  for (int cy = 0; cy + 8 <= a.height(); cy += 8) {
    for (int cx = 0; cx + 8 <= a.width(); cx += 8) {
      if (skipped.intersects(QRect(cx, cy, 8, 8))) continue;
      double sums[3] = {0, 0, 0};
      for (int y = cy; y < cy + 8; ++y) {
        for (int x = cx; x < cx + 8; ++x) {
          const QRgb p = a.pixel(x, y), q = e.pixel(x, y);
          sums[0] += qRed(p) - qRed(q);
          sums[1] += qGreen(p) - qGreen(q);
          sums[2] += qBlue(p) - qBlue(q);
        }
      }
      for (const double sum : sums) largest = std::max(largest, std::fabs(sum) / 64);
    }
  }
  return largest;
}

// A PNG chunk: length, type, data, CRC over type and data.
QByteArray pngChunk(const char* type, const QByteArray& data) {
  QByteArray chunk(4, '\0');
  qToBigEndian<quint32>(quint32(data.size()), chunk.data());
  QByteArray body = QByteArray(type, 4) + data;
  chunk += body;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(
      quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
      crc.data());
  return chunk + crc;
}

// A PNG of a few dozen bytes that declares a `width` × `height` RGBA picture of `bits` bits
// per sample; its compressed data holds one empty row.
QByteArray declaredPng(quint32 width, quint32 height, int bits) {
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  header[8] = char(bits);
  header[9] = 6;  // RGBA
  const QByteArray row(2, '\0');
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
         pngChunk("IDAT", qCompress(row).mid(4)) + pngChunk("IEND", {});
}

// Peak address space of this process in bytes, which counts memory taken even if it is never
// touched.
qint64 peakAddressSpace() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmPeak:"))
      return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

class VideoFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

// A smooth field of colours, every component between 48 and 212: hue across, lightness and
// saturation down. Smooth, so that chroma subsampling does not blur it; no component near
// black, where 10-bit PQ itself cannot hold a saturated colour's smallest component to 4/255.
QImage colourField(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double hue = 2 * M_PI * x / width;
      const double down = double(y) / (height - 1);
      const double light = 100 + 90 * down;
      const double chroma = 30 * (1 - down) + 22;
      const auto component = [&](double phase) {
        return int(std::lround(light + chroma * std::cos(hue + phase)));
      };
      image.setPixel(x, y, qRgb(component(0), component(-2 * M_PI / 3), component(2 * M_PI / 3)));
    }
  }
  return image;
}

// The HLG coding (ITU-R BT.2100) of a standard-range picture, as 16-bit RGB: its light on a
// BT.709 display (BT.1886, reference white at 203 nits) on the 1000-nit HLG display, in BT.2020
// primaries, through the inverse of the HLG system gamma and then the HLG OETF. The pixels in
// `highlight` are the display's peak white instead, five times reference white.
QByteArray hlgCoded(const QImage& image, QRect highlight = {}) {
  constexpr double toBt2020[3][3] = {
      {0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  out.reserve(qsizetype(rgb.width()) * rgb.height() * 6);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb p = rgb.pixel(x, y);
      double bt709[3];
      const int codes[3] = {qRed(p), qGreen(p), qBlue(p)};
      for (int i = 0; i < 3; ++i) bt709[i] = std::pow(codes[i] / 255.0, 2.4) * 203.0 / 1000.0;
      double display[3];
      for (int i = 0; i < 3; ++i) {
        display[i] =
            toBt2020[i][0] * bt709[0] + toBt2020[i][1] * bt709[1] + toBt2020[i][2] * bt709[2];
      }
      const double displayLuma = 0.2627 * display[0] + 0.6780 * display[1] + 0.0593 * display[2];
      const double sceneLuma = std::pow(displayLuma, 1 / 1.2);
      for (const double light : display) {
        const double scene = sceneLuma > 0 ? light / std::pow(sceneLuma, 0.2) : 0;
        const double signal =
            scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
        const double coded = highlight.contains(x, y) ? 1.0 : std::clamp(signal, 0.0, 1.0);
        const auto code = quint16(std::lround(coded * 65535));
        out.append(char(code & 0xff)).append(char(code >> 8));
      }
    }
  }
  return out;
}

const QStringList kBt2020Tags{"-color_primaries", "bt2020", "-colorspace", "bt2020nc",
                              "-color_trc"};

// x265 at a near-lossless setting, 10 bits, tagged BT.2020 with `transfer`.
QStringList hevc10(const QString& transfer) {
  return QStringList{"-c:v",     "libx265",    "-x265-params", "lossless=1:log-level=error",
                     "-pix_fmt", "yuv420p10le"} +
         kBt2020Tags + QStringList{transfer};
}

// A standard-range picture coded as HLG or PQ video, with reference white at 203 nits, comes
// back as the same picture; highlights above reference white are brought down to white and
// leave the rest as it was. HLG is coded here (ffmpeg's converter applies the HLG system
// gamma to each component instead of to luminance); PQ by ffmpeg's converter.
TEST_F(VideoFrameTest, HighDynamicRangeVideoIsShownAsItsStandardRangePicture) {
  const QImage expected = colourField(480, 272);
  const QString source = path("source.png");
  ASSERT_TRUE(expected.save(source));
  const QRect highlight(320, 96, 64, 64);
  ASSERT_TRUE(fx::writeBytes(path("hlg.rgb48"), hlgCoded(expected)));
  ASSERT_TRUE(fx::writeBytes(path("highlight.rgb48"), hlgCoded(expected, highlight)));
  const QString size = QString("%1x%2").arg(expected.width()).arg(expected.height());
  const auto fromRgb48 = [&](const QString& file) {
    return QStringList{"-f",       "rawvideo",
                       "-pix_fmt", "rgb48le",
                       "-s",       size,
                       "-i",       file,
                       "-vf",      "scale=out_color_matrix=bt2020:out_range=tv"} +
           hevc10("arib-std-b67");
  };
  struct Case {
    const char* name;
    QStringList ffmpeg;
    QRect highlight;
  };
  const Case cases[] = {
      {"HLG", fromRgb48(path("hlg.rgb48")), {}},
      {"HLG with a peak-white highlight", fromRgb48(path("highlight.rgb48")), highlight},
      {"PQ",
       QStringList{"-i", source, "-vf",
                   "zscale=rin=full:pin=bt709:tin=bt709:p=2020:t=smpte2084:m=2020_ncl:"
                   "r=limited:npl=203"} +
           hevc10("smpte2084"),
       {}},
  };
  for (const Case& c : cases) {
    const QString clip = path("clip.mp4");
    if (!fx::runFfmpeg(c.ffmpeg + QStringList{clip})) {
      GTEST_SKIP() << "this ffmpeg has no x265 encoder or no zscale filter";
    }
    const auto result = thumbnails(clip, {480}, true);
    ASSERT_TRUE(result) << c.name;
    const QImage thumb = QImage::fromData(result->first(), "JPEG");
    ASSERT_EQ(thumb.size(), expected.size()) << c.name;
    EXPECT_LE(largestCellError(thumb, expected, c.highlight.adjusted(-8, -8, 8, 8)), 4.0) << c.name;
    if (!c.highlight.isEmpty()) {
      EXPECT_GE(QColor(thumb.pixel(c.highlight.center())).lightness(), 250) << c.name;
    }
  }
}

// The pixel aspect stretches the picture whether the codec or only the container (the MP4
// "pasp" box) carries it; the probe answers the size the thumbnail shows.
TEST_F(VideoFrameTest, AnamorphicVideoIsShownAtItsDisplayShape) {
  const QString coded = path("coded.mp4");
  ASSERT_TRUE(
      fx::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=10", "-t", "0.5", "-vf",
                     "setsar=64/45", "-c:v", "libx264", "-pix_fmt", "yuv420p", coded}));
  const QString square = path("square.mp4");
  ASSERT_TRUE(fx::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=10", "-t", "0.5",
                             "-vf", "setsar=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", square}));
  const QString container = path("container.mp4");
  ASSERT_TRUE(fx::runFfmpeg({"-i", square, "-c", "copy", "-aspect", "16:9", container}));
  const QString matroska = path("container.mkv");
  ASSERT_TRUE(fx::runFfmpeg({"-i", square, "-c", "copy", "-aspect", "16:9", matroska}));
  const QString turned = path("turned.mp4");
  ASSERT_TRUE(fx::writeRotatedCopy(coded, turned, 90));
  struct Case {
    const char* name;
    QString file;
    QSize display;
  };
  const Case cases[] = {
      {"aspect in the codec and the container", coded, {1024, 576}},
      {"aspect in the MP4 container only", container, {1024, 576}},
      {"aspect in the Matroska container only", matroska, {1024, 576}},
      {"anamorphic turned a quarter", turned, {576, 1024}},
      {"square pixels", square, {720, 576}},
  };
  for (const Case& c : cases) {
    const auto result = thumbnails(c.file, {1024, 512}, true);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(QImage::fromData(result->at(0), "JPEG").size(), c.display) << c.name;
    const double half = 512.0 / std::max(c.display.width(), c.display.height());
    EXPECT_EQ(QImage::fromData(result->at(1), "JPEG").size(),
              QSize(int(std::lround(c.display.width() * half)),
                    int(std::lround(c.display.height() * half))))
        << c.name;
    const std::optional<QVariantMap> probe = vellora::host::media::probe(c.file);
    ASSERT_TRUE(probe) << c.name;
    EXPECT_EQ(
        QSize(int(probe->value("width").toLongLong()), int(probe->value("height").toLongLong())),
        c.display)
        << c.name;
  }
}

// The decoder starts from what the container's header says; containers whose streams are
// only found in their packets (transport and program streams) are read further first.
TEST_F(VideoFrameTest, EveryContainerGivesItsFirstFrame) {
  struct Case {
    const char* name;
    QStringList extra;
  };
  const Case cases[] = {
      {"clip.mp4", {}},
      {"clip.mov", {}},
      {"clip.mkv", {}},
      {"clip.avi", {}},
      {"clip.webm", {"-c:v", "libvpx-vp9"}},
      {"clip.3gp", {}},
      {"clip.mts", {"-c:v", "libx264", "-f", "mpegts"}},
      {"clip.mpg", {"-c:v", "mpeg2video", "-f", "vob"}},
  };
  for (const Case& c : cases) {
    const QString file = path(c.name);
    ASSERT_TRUE(fx::writeClip(file, {176, 144}, 0.5, c.extra)) << c.name;
    const auto result = thumbnails(file, {88}, true);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(QImage::fromData(result->first(), "JPEG").size(), QSize(88, 72)) << c.name;
  }
}

// A picture only FFmpeg reads is weighed by its declared size and sample depth before any
// pixel memory is taken; a small one still decodes.
TEST_F(VideoFrameTest, FallbackRefusesOversizedPicturesBeforeTakingTheirMemory) {
  struct Case {
    const char* name;
    QByteArray png;
  };
  QFile found(qEnvironmentVariable("VELLORA_SOURCE_DIR") +
              "/tests/host/hostile/fixtures/memory_png_ffmpeg_fallback_74b.png");
  ASSERT_TRUE(found.open(QIODevice::ReadOnly));
  const Case cases[] = {
      {"15000 x 15000 at 16 bits: under the pixel cap, twice its memory",
       declaredPng(15000, 15000, 16)},
      {"16000 x 16000 at 16 bits", declaredPng(16000, 16000, 16)},
      {"the 74-byte file that once took 2 GB", found.readAll()},
  };
  for (const Case& c : cases) {
    const QString file = path("bomb.png");
    ASSERT_TRUE(fx::writeBytes(file, c.png));
    const qint64 before = peakAddressSpace();
    EXPECT_TRUE(quickLookThumbnail(file, 256).isNull()) << c.name;
    EXPECT_FALSE(thumbnails(file, {256}, false)) << c.name;
    EXPECT_FALSE(pixels(file, 256)) << c.name;
    const qint64 after = peakAddressSpace();
    EXPECT_LT(after - before, qint64{512} << 20) << c.name << ": " << c.png.size() << " bytes";
  }

  QImage small(40, 30, QImage::Format_RGB32);
  small.fill(Qt::red);
  const QString file = path("small.png");
  ASSERT_TRUE(small.save(file));
  const QImage picture = quickLookThumbnail(file, 256);
  ASSERT_EQ(picture.size(), QSize(40, 30));
  EXPECT_EQ(picture.pixelColor(20, 15), QColor(Qt::red));
}

}  // namespace
