/*
 * Exercises the limits on decoding and probing pictures: scan count and coefficient memory for
 * JPEG, deadlines for exiv2 reads and raw previews, and partial copies of large TIFF files. Inputs
 * are built in memory with libjpeg-turbo or Qt, or read from fixtures below VELLORA_SOURCE_DIR.
 * The tests pair a refusal or damaged input with a result that must still come through, such as
 * the picture's size, so that a limit which rejects too much fails as well.
 */
#include "host/media/probe/exiv2_io.h"
#include "host/media/probe/media_probe.h"
#include "host/media/probe/probe_file.h"
#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/jpeg_markers.h"
#include "host/media/thumbs/picture.h"
#include "host/media/thumbs/thumbnails.h"
#include "tests/host/probe/probe_fixtures.h"
#include "tests/host/thumbnails/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <turbojpeg.h>

using namespace vellora::host;
using namespace vellora::host::thumbs;
namespace fx = vellora::testing::probe;

namespace {

QByteArray fixtureBytes(const QString& name) {
  return fx::readBytes(qEnvironmentVariable("VELLORA_SOURCE_DIR") +
                       "/tests/host/hostile/fixtures/" + name);
}

QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, 90));
  }
  return image;
}

// Format_RGB32 lies in memory as B, G, R, unused on a little-endian machine, hence TJPF_BGRX. The
// null out pointer makes the library allocate the buffer, so the bytes are copied into the
// QByteArray before tjFree releases it.
QByteArray compress(const QImage& image, int subsampling, int flags) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc =
      tjCompress2(handle, image.constBits(), image.width(), static_cast<int>(image.bytesPerLine()),
                  image.height(), TJPF_BGRX, &out, &size, subsampling, 90, flags);
  EXPECT_EQ(rc, 0);
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// Builds one JPEG segment. The big-endian length counts its own two bytes but not the marker: a
// body of 54 bytes gives 56, written as 00 38. The field has 16 bits, so a body may hold at most
// 65533 bytes.
QByteArray segment(uchar marker, const QByteArray& body) {
  const int length = static_cast<int>(body.size()) + 2;
  return QByteArray(1, char(0xFF)) + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// What libjpeg-turbo itself allocates for the same frames is what the check predicts: the 1.5 GB
// of the 208-byte file, and a real progressive file's few megabytes that it decodes.
TEST(JpegLimitsTest, MarkersPredictScansAndCoefficientMemory) {
  // A block is 8 × 8 coefficients of two bytes, thus the factor 128. For 1000 x 600 in 4:4:4 that
  // is 3 × 125 × 75 × 128 = 3,600,000 bytes. A coefficients value of -1 leaves the memory
  // unchecked. minScans and maxScans form a range because the encoder picks its own number of
  // progressive scans; the 20,000-scan file must give exactly kMaxJpegScans + 1, so counting ends
  // one past the limit.
  struct Case {
    const char* name;
    QByteArray jpeg;
    QSize size;
    bool progressive;
    int minScans;
    int maxScans;
    qint64 coefficients;
    bool safe;
  };
  const QImage picture = pattern(1000, 600);
  const std::vector<Case> cases{
      {"baseline 4:2:0",
       compress(picture, TJSAMP_420, 0),
       {1000, 600},
       false,
       1,
       1,
       // luma 126 × 76 blocks (rounded up to the sampling of 2), chroma 63 × 38 each
       (126 * 76 + 2 * 63 * 38) * 128,
       true},
      {"progressive 4:4:4",
       compress(picture, TJSAMP_444, TJFLAG_PROGRESSIVE),
       {1000, 600},
       true,
       2,
       20,
       3 * 125 * 75 * 128,
       true},
      {"208-byte progressive 16000 x 15600",
       fixtureBytes("memory_jpeg_progressive444_208b.jpg"),
       {16000, 15600},
       true,
       4,
       4,
       qint64{3} * 2000 * 1950 * 128,
       false},
      {"20,000 scans",
       fixtureBytes("hang_jpeg_scans20000_4000x4000.jpg"),
       {4000, 4000},
       true,
       kMaxJpegScans + 1,
       kMaxJpegScans + 1,
       -1,
       false},
  };
  for (const Case& c : cases) {
    const JpegMarkers markers = readJpegMarkers(c.jpeg);
    // Fatal, because the following lines dereference the frame.
    ASSERT_TRUE(markers.frame) << c.name;
    EXPECT_EQ(QSize(markers.frame->width, markers.frame->height), c.size) << c.name;
    EXPECT_EQ(markers.frame->progressive, c.progressive) << c.name;
    EXPECT_GE(markers.scans, c.minScans) << c.name;
    EXPECT_LE(markers.scans, c.maxScans) << c.name;
    if (c.coefficients >= 0) {
      EXPECT_EQ(coefficientBytes(*markers.frame), c.coefficients) << c.name;
    }
    EXPECT_EQ(safeToDecode(markers), c.safe) << c.name;
    // Ties the prediction to the decoder: decodeJpeg must return a null image exactly for the
    // cases that safeToDecode refuses.
    EXPECT_EQ(decodeJpeg(c.jpeg, 64).isNull(), !c.safe) << c.name;
  }
}

// exiv2 gives up on a damaged APP1 or APP2 block before it reaches the frame header; libjpeg
// steps over the block by its length and decodes the picture. The probe still answers the
// picture's size, which the thumbnail has too.
TEST(JpegLimitsTest, DamagedApplicationSegmentsKeepTheSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray good = compress(pattern(64, 48), TJSAMP_420, 0);
  // The explicit lengths keep the embedded NUL bytes, which a plain C string would end at. The
  // header says chunk 1 of 1, and the profile then claims 0xFFFFFF00 bytes, about 4 GB, with only
  // 20 bytes behind it.
  QByteArray hugeProfile("ICC_PROFILE\0\x01\x01", 14);
  hugeProfile.append("\xff\xff\xff\x00", 4).append(QByteArray(20, '\0'));
  const std::vector<std::pair<const char*, QByteArray>> damages{
      {"APP1 EXIF whose TIFF header is garbage",
       segment(0xE1, QByteArray("Exif\0\0MM\0*\xff\xff\xff\xff", 14) + QByteArray(40, '\x01'))},
      {"APP2 colour profile of an impossible size", segment(0xE2, hugeProfile)},
      {"APP2 colour profile of chunk 0 of 0", segment(0xE2, QByteArray("ICC_PROFILE\0\0\0", 14))},
  };
  for (const auto& [name, damage] : damages) {
    const QString file = dir.filePath("damaged.jpg");
    // The first two bytes are the start-of-image marker. The damaged segment goes right after it,
    // so a parser meets it before the frame header.
    ASSERT_TRUE(fx::writeBytes(file, good.left(2) + damage + good.mid(2)));
    const std::optional<QVariantMap> map = media::probe(file);
    ASSERT_TRUE(map) << name;
    EXPECT_EQ(map->value("width"), QVariant(qint64{64})) << name;
    EXPECT_EQ(map->value("height"), QVariant(qint64{48})) << name;
    // The picture is smaller than the requested 100, and the thumbnail keeps 64 x 48 instead of
    // being enlarged.
    EXPECT_EQ(imageIOThumbnail(file, 100).size(), QSize(64, 48)) << name;
  }
}

// A parser that loops over bytes already buffered reads nothing from the file, so the deadline
// is checked on every read, buffered or not.
TEST(ProbeDeadlineTest, BufferedReadsFailOnceTheDeadlinePasses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("bytes.bin");
  ASSERT_TRUE(fx::writeBytes(file, QByteArray(4096, 'v')));
  std::unique_ptr<media::ProbeFile> probeFile =
      media::ProbeFile::open(file, QDeadlineTimer(std::chrono::milliseconds(300)));
  ASSERT_TRUE(probeFile);
  media::Exiv2ProbeIo io(*probeFile);
  ASSERT_EQ(io.open(), 0);
  Exiv2::byte bytes[16];
  ASSERT_EQ(io.read(bytes, 8), 8);  // fills the buffer with the whole file
  EXPECT_EQ(io.getb(), 'v');
  while (!probeFile->expired()) QThread::msleep(20);
  // Only 9 of the 4096 bytes have been consumed, so a result of 0 can come only from the deadline,
  // not from the end of the data.
  EXPECT_EQ(io.read(bytes, 8), 0);
  EXPECT_EQ(io.getb(), EOF);
  // A short read alone looks like the end of the file; the error state is what marks it as a
  // failure.
  EXPECT_NE(io.error(), 0);
}

// A large TIFF is laid out for exiv2 from its two ends only: libtiff writes the directory
// after the pixels, exiv2 and exiftool before them. Both are read.
TEST(ProbeCopyTest, LargeTiffDirectoryAtEitherEndIsRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("scan.tif");
  QImage scan(4000, 3000, QImage::Format_RGB888);
  scan.fill(Qt::gray);
  QImageWriter writer(file, "tiff");
  // Without compression the pixels take 4000 × 3000 × 3 = 36,000,000 bytes, which puts the file
  // above kWholeCopyBytes; a grey picture would otherwise shrink to very little.
  writer.setCompression(0);
  ASSERT_TRUE(writer.write(scan));
  const QByteArray written = fx::readBytes(file);
  ASSERT_GT(written.size(), media::Exiv2ProbeIo::kWholeCopyBytes);
  // Bytes 4 to 7 of a TIFF hold the offset of its first directory. This precondition makes sure
  // that the directory really lies in the tail, so the probe below depends on the tail copy.
  ASSERT_GT(qFromLittleEndian<quint32>(written.constData() + 4),
            written.size() - media::Exiv2ProbeIo::kTailCopyBytes)
      << "the directory follows the pixels";
  EXPECT_EQ(media::probe(file),
            std::optional<QVariantMap>(
                {{"width", qint64{4000}}, {"height", qint64{3000}}, {"orientation", qint64{1}}}));

  if (QStandardPaths::findExecutable("exiftool").isEmpty()) GTEST_SKIP() << "no exiftool";
  QProcess exiftool;
  // The # makes exiftool take 6 as the raw number. Orientation 6 is a quarter turn, yet the probe
  // is expected to report width and height as stored, not swapped.
  exiftool.start("exiftool", {"-q", "-overwrite_original", "-Orientation#=6", file});
  ASSERT_TRUE(exiftool.waitForFinished(60000));
  ASSERT_LT(qFromLittleEndian<quint32>(fx::readBytes(file).constData() + 4),
            media::Exiv2ProbeIo::kHeadCopyBytes)
      << "the directory precedes the pixels";
  EXPECT_EQ(media::probe(file),
            std::optional<QVariantMap>(
                {{"width", qint64{4000}}, {"height", qint64{3000}}, {"orientation", qint64{6}}}));
}

// The same bytes are decoded twice, so the null image can be put down to the deadline that has
// already passed. The first call shows the preview is readable: 320 x 240 fitted into 100 gives
// 100 x 75.
TEST(ProbeDeadlineTest, RawPreviewGivesUpAtItsDeadline) {
  const QByteArray raw =
      vellora::testing::media::rawWithPreview(compress(pattern(320, 240), TJSAMP_420, 0), 1);
  EXPECT_EQ(decodeRawPreview(raw, 100, QDeadlineTimer(std::chrono::seconds(15))).size(),
            QSize(100, 75));
  EXPECT_TRUE(decodeRawPreview(raw, 100, QDeadlineTimer(0)).isNull());
}

}  // namespace
