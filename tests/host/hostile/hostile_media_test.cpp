#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/thumbnails.h"
#include "tests/host/probe/probe_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace vellora::host;
namespace fx = vellora::testing::probe;

namespace {

fx::Exif turnedAQuarter() {
  fx::Exif exif;
  exif.orientation = 6;
  return exif;
}

QString fixture(const QString& name) {
  return qEnvironmentVariable("VELLORA_SOURCE_DIR") + "/tests/host/hostile/fixtures/" + name;
}

std::string describe(const std::optional<QVariantMap>& map) {
  if (!map) return "null";
  return QJsonDocument(QJsonObject::fromVariantMap(*map))
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

qint64 statusKilobytes(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

// The kernel keeps the peak resident size of the process; writing 5 to clear_refs starts it
// again from the current size, so that each file's own peak can be read.
bool resetPeakMemory() {
  QFile refs("/proc/self/clear_refs");
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QVariantMap sizeMap(qint64 width, qint64 height) {
  return {{"width", width}, {"height", height}};
}

// Each file once crashed the process, held a worker for minutes or took gigabytes. Now each is
// answered within its deadline, with null or what the file truly holds, without a peak in
// memory, and the file after it is answered as before.
TEST(HostileMediaTest, ReproducersAnswerNullOrTheirTruthAndTheNextFileIsAnswered) {
  struct Case {
    const char* file;
    std::optional<QVariantMap> probe;
    // False where the fallback decoder, which is not checked here, would be reached.
    bool wholePicturePath = true;
  };
  const std::vector<Case> cases{
      {"crash_exiv2_matroska_assert.jpg", std::nullopt},
      {"hang_exiv2_quicktime_80b.jpg", std::nullopt},
      {"hang_exiv2_quicktime_80b.nef", std::nullopt},
      {"hang_exiv2_quicktime_ftyp.nef", std::nullopt},
      {"hang_exiv2_quicktime_icns.heic", std::nullopt},
      {"hang_exiv2_riff_avi.nef", std::nullopt},
      {"hang_jpeg_scans20000_4000x4000.jpg", sizeMap(4000, 4000)},
      {"memory_jpeg_progressive444_208b.jpg", sizeMap(16000, 15600)},
      {"memory_png_ffmpeg_fallback_74b.png", sizeMap(16000, 16000), false},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString next = dir.filePath("next.jpg");
  ASSERT_TRUE(fx::writeImage(next, {64, 48}, turnedAQuarter()));
  const std::optional<QVariantMap> nextMap = media::probe(next);
  ASSERT_TRUE(nextMap);
  constexpr qint64 kAllowedPeakKilobytes = 256 * 1024;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = dir.filePath(c.file);
    ASSERT_TRUE(QFile::copy(fixture(c.file), file));
    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = statusKilobytes("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    const std::optional<QVariantMap> map = media::probe(file);
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(media::kProbeDeadline).count());
    EXPECT_EQ(map, c.probe) << describe(map);

    clock.restart();
    if (c.wholePicturePath) {
      EXPECT_FALSE(thumbs::thumbnails(file, {512, 256}, false));
      EXPECT_FALSE(thumbs::pixels(file, 512));
    } else {
      EXPECT_TRUE(thumbs::imageIOThumbnail(file, 512).isNull());
    }
    // The picture makers may end in the fallback decoder, which has its own limit.
    EXPECT_LT(clock.elapsed(), 2 * thumbs::kFallbackLimit.count());

    EXPECT_LT(statusKilobytes("VmHWM:") - before, kAllowedPeakKilobytes);
    EXPECT_EQ(media::probe(next), nextMap) << "the file after it";
    EXPECT_TRUE(thumbs::thumbnails(next, {32}, false)) << "the file after it";
  }
}

// A TIFF-based raw that an editor saves in place while the probe reads it: cut short, grown
// again, rewritten. The probe must answer null or what the file holds, never end the process
// (a memory map of the file would raise SIGBUS at the first page past the new end).
TEST(HostileMediaTest, RawRewrittenWhileProbedNeverEndsTheProcess) {
  if (QStandardPaths::findExecutable("exiftool").isEmpty()) GTEST_SKIP() << "no exiftool";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Large enough that only its ends are copied, small enough to rewrite many times.
  const QString tiff = dir.filePath("scan.tif");
  ASSERT_TRUE(fx::writeImage(tiff, {2600, 1800}, turnedAQuarter()));
  const QString dng = dir.filePath("scan.dng");
  QProcess exiftool;
  exiftool.start("exiftool", {"-q", "-o", dng, "-DNGVersion=1.4.0.0", "-Make=Vellora",
                              "-DateTimeOriginal=2023:07:14 18:22:05", tiff});
  ASSERT_TRUE(exiftool.waitForFinished(60000));
  ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
  const QByteArray bytes = fx::readBytes(dng);
  ASSERT_GT(bytes.size(), 8 * 1024 * 1024);
  const std::optional<QVariantMap> whole = media::probe(dng);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->value("orientation"), QVariant(qint64{6})) << describe(whole);
  EXPECT_EQ(whole->value("width"), QVariant(qint64{2600})) << describe(whole);

  std::atomic<bool> stop = false;
  std::thread editor([&] {
    const QByteArray name = QFile::encodeName(dng);
    qsizetype cut = 0;
    while (!stop) {
      // Truncate in place, then write back in pieces, like a program saving over the file.
      const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC);
      if (fd < 0) break;
      cut = (cut + 1'234'567) % bytes.size();
      for (qsizetype at = 0; at < bytes.size() && !stop; at += 1 << 20) {
        const qsizetype end = std::min<qsizetype>(bytes.size(), at + (1 << 20));
        if (at >= cut && cut % 2 == 0) break;  // every other round stays cut short a while
        if (::write(fd, bytes.constData() + at, static_cast<size_t>(end - at)) < 0) break;
      }
      ::close(fd);
    }
  });
  int probes = 0;
  int answered = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3000 || probes < 50) {
    const std::optional<QVariantMap> map = media::probe(dng);
    ++probes;
    if (!map) continue;
    ++answered;
    for (auto it = map->begin(); it != map->end(); ++it) {
      EXPECT_EQ(it.value(), whole->value(it.key()))
          << it.key().toStdString() << " " << describe(map);
    }
  }
  stop = true;
  editor.join();
  EXPECT_GT(probes, 0);
  RecordProperty("answered", answered);
}

}  // namespace
