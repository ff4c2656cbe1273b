/*
 * Runs the probe on files generated during the test and compares the returned map, or its absence,
 * with what was put into them. The tests go from intact images and videos with exact expected
 * maps, through a batch on the media channel, to cut, random and mutated files and an expired
 * deadline. The MediaProbeTest cases share one temporary directory and a JPEG, a HEIC and a MOV
 * that are made on first use, so they don't depend on the order in which they run. Files are made
 * with the helpers in fx, which in part start external tools.
 */
#include "host/media/probe/media_probe.h"
#include "engine/method_channel.h"
#include "host/media_channel.h"
#include "tests/host/probe/probe_fixtures.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

using namespace vellora::engine;
using namespace vellora::host::media;
using vellora::host::MediaChannel;
using vellora::testing::await;
namespace fx = vellora::testing::probe;

namespace {

constexpr char kContentId[] = "1F3C2A7E-0D3B-4E5C-9A71-2B6C7D8E9F00";

// A probe map from a list of keys and values, integers as the channel carries them.
QVariantMap probeMap(std::initializer_list<std::pair<const char*, QVariant>> entries) {
  QVariantMap map;
  for (const auto& [key, value] : entries) {
    // A literal such as 64 arrives as an int and is stored as a qint64. Strings, and values that
    // are already qint64 such as creationMs, pass through unchanged.
    map.insert(QString::fromLatin1(key),
               value.typeId() == QMetaType::Int ? QVariant(qint64{value.toInt()}) : value);
  }
  return map;
}

// Text for failure messages; the comparisons themselves use the maps. A missing map reads "null",
// which sets it apart from an empty one, "{}".
std::string describe(const std::optional<QVariantMap>& map) {
  if (!map) return "null";
  return QJsonDocument(QJsonObject::fromVariantMap(*map))
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

// True when every key of `part` is in `whole` with the same value.
bool isPartOf(const QVariantMap& part, const QVariantMap& whole) {
  // The check runs one way: extra keys in the whole are fine, and an empty part passes against
  // anything. The contains() test is needed because value() gives an invalid QVariant for a
  // missing key, which would otherwise look like a key stored with no value.
  for (auto it = part.begin(); it != part.end(); ++it) {
    if (!whole.contains(it.key()) || whole.value(it.key()) != it.value()) return false;
  }
  return true;
}

// Files stay in the directory until the whole suite ends, so two tests that write the same name
// would overwrite each other. A test that needs a file of its own picks a name no other test uses.
class MediaProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the directory and everything in it. The pointer is
    // cleared because the suite can be set up again in the same process when tests are repeated.
    delete dir_;
    dir_ = nullptr;
  }
  static QString path(const QString& name) { return dir_->filePath(name); }

  // A full set of tags: the EXIF original date and offset must win over the TIFF ones.
  static fx::Exif fullExif() {
    // Both dates and both offsets differ, so a mixed pair shows up at once. The right answer is
    // 2023:07:14 18:22:05 with +02:00; -05:00 or a date in 2020 means the TIFF-level value was
    // taken.
    fx::Exif exif;
    exif.orientation = 6;
    exif.dateTime = "2020:01:01 00:00:00";
    exif.dateTimeOriginal = "2023:07:14 18:22:05";
    exif.offsetTime = "-05:00";
    exif.offsetTimeOriginal = "+02:00";
    exif.appleContentId = kContentId;
    return exif;
  }

  // The JPEG, portrait clip and MOV the batch and fault tests share, made once.
  static QString sharedJpeg() {
    const QString file = path("shared.jpg");
    // The existence check is what makes later calls cheap. EXPECT is used because ASSERT returns
    // without a value and can't compile in a function that returns a QString, so a failed write is
    // reported but the path is still handed back.
    if (!QFile::exists(file)) {
      EXPECT_TRUE(fx::writeImage(file, {64, 48}, fullExif()));
    }
    return file;
  }
  static QString sharedMov() {
    const QString file = path("shared.mov");
    if (!QFile::exists(file)) {
      // ffmpeg's MOV writer drops metadata keys it doesn't know unless use_metadata_tags is set,
      // and both com.apple.quicktime keys would then be missing from the file.
      EXPECT_TRUE(fx::writeClip(
          file, {320, 240}, 1.0,
          {"-movflags", "use_metadata_tags", "-metadata",
           QString("com.apple.quicktime.content.identifier=%1").arg(kContentId), "-metadata",
           "com.apple.quicktime.creationdate=2023-07-14T18:22:05+0200"}));
    }
    return file;
  }
  static QString sharedHeic() {
    const QString file = path("shared.heic");
    if (!QFile::exists(file)) {
      // As phones write it: the container turns the picture, and the EXIF tag says the same.
      EXPECT_TRUE(fx::writeHeic(file, {64, 48}, fullExif(), false, 6));
    }
    return file;
  }

  static QTemporaryDir* dir_;
};

QTemporaryDir* MediaProbeTest::dir_ = nullptr;

// Builds a 26-byte big-endian TIFF by hand: 8 bytes of header, 2 of entry count, 12 of entry and 4
// of link. Lengths are passed explicitly because the literals contain NULs, at which a plain
// append would stop.
QByteArray tiffWithOnlyOrientation(quint16 orientation) {
  QByteArray tiff("MM\0*\0\0\0\x08", 8);       // header, IFD at 8
  tiff.append("\0\x01", 2);                    // one entry
  tiff.append("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, 1
  // A SHORT fills the first two bytes of the four-byte value field and the rest is padding, so
  // orientation 3 becomes 00 03 00 00.
  tiff.append(char(orientation >> 8)).append(char(orientation)).append("\0\0", 2);
  tiff.append("\0\0\0\0", 4);  // no next IFD
  return tiff;
}

// Each row is written, probed and compared as a whole map. A surplus key therefore fails as surely
// as a wrong value, and a tag the file lacks must leave its key out instead of giving zero or an
// empty string.
TEST_F(MediaProbeTest, ImagesAnswerStoredSizeOrientationDatesAndContentId) {
  struct Case {
    const char* name;
    const char* file;
    QSize size;
    fx::Exif exif;
    QVariantMap expected;
  };
  fx::Exif tiffDateWithOffset;
  tiffDateWithOffset.dateTime = "2020:01:01 00:00:00";
  tiffDateWithOffset.offsetTime = "-05:00";
  fx::Exif tiffDateOnly;
  tiffDateOnly.dateTime = "2020:01:01 00:00:00";
  // Holds the original date but only the offset that belongs to the other date. The expected map
  // has no offset key, since pairing 18:22:05 with -05:00 would name a wrong instant.
  fx::Exif originalWithoutItsOffset;
  originalWithoutItsOffset.dateTimeOriginal = "2023:07:14 18:22:05";
  originalWithoutItsOffset.offsetTime = "-05:00";
  fx::Exif portrait;
  portrait.orientation = 8;
  fx::Exif littleEndianNote;
  littleEndianNote.makerNote = fx::appleMakerNote(kContentId, false);
  // The value offset at byte 24 becomes 0x0fff, or 4095, far outside the 69-byte note. The row
  // expects the content id to vanish while the date from the same EXIF block survives.
  fx::Exif brokenNote;
  brokenNote.dateTimeOriginal = "2023:07:14 18:22:05";
  brokenNote.makerNote =
      fx::appleMakerNote(kContentId).replace(24, 4, QByteArray("\0\0\x0f\xff", 4));
  fx::Exif dated;
  dated.dateTimeOriginal = "2023:07:14 18:22:05";
  dated.offsetTimeOriginal = "+02:00";

  // Also serves the HEIC check after the loop, because sharedHeic() carries the same tags, size
  // and orientation as full.jpg.
  const QVariantMap full = probeMap({{"width", 64},
                                     {"height", 48},
                                     {"orientation", 6},
                                     {"dateTime", "2023:07:14 18:22:05"},
                                     {"offset", "+02:00"},
                                     {"contentId", kContentId}});
  const std::vector<Case> cases{
      {"JPEG: EXIF date and offset win over the TIFF ones", "full.jpg", {64, 48}, fullExif(), full},
      {"JPEG: TIFF date with the EXIF offset",
       "tiff-date.jpg",
       {64, 48},
       tiffDateWithOffset,
       probeMap({{"width", 64},
                 {"height", 48},
                 {"dateTime", "2020:01:01 00:00:00"},
                 {"offset", "-05:00"}})},
      {"JPEG: TIFF date without an EXIF block has no offset",
       "tiff-only.jpg",
       {64, 48},
       tiffDateOnly,
       probeMap({{"width", 64}, {"height", 48}, {"dateTime", "2020:01:01 00:00:00"}})},
      {"JPEG: the original date never borrows the other offset",
       "original.jpg",
       {64, 48},
       originalWithoutItsOffset,
       probeMap({{"width", 64}, {"height", 48}, {"dateTime", "2023:07:14 18:22:05"}})},
      {"JPEG: portrait stored wide keeps its stored size",
       "portrait.jpg",
       {64, 48},
       portrait,
       probeMap({{"width", 64}, {"height", 48}, {"orientation", 8}})},
      {"JPEG: little-endian maker note",
       "little.jpg",
       {30, 20},
       littleEndianNote,
       probeMap({{"width", 30}, {"height", 20}, {"contentId", kContentId}})},
      {"JPEG: maker note pointing outside itself gives no id",
       "broken-note.jpg",
       {30, 20},
       brokenNote,
       probeMap({{"width", 30}, {"height", 20}, {"dateTime", "2023:07:14 18:22:05"}})},
      {"JPEG without an extension takes the image path",
       "no-extension",
       {30, 20},
       {},
       probeMap({{"width", 30}, {"height", 20}})},
      {"PNG without metadata",
       "plain.png",
       {30, 20},
       {},
       probeMap({{"width", 30}, {"height", 20}})},
      {"PNG with EXIF",
       "dated.png",
       {30, 20},
       dated,
       probeMap({{"width", 30},
                 {"height", 20},
                 {"dateTime", "2023:07:14 18:22:05"},
                 {"offset", "+02:00"}})},
      // vips, which writes these two, stores the orientation 1 itself.
      {"TIFF with EXIF",
       "dated.tif",
       {40, 30},
       dated,
       probeMap({{"width", 40},
                 {"height", 30},
                 {"orientation", 1},
                 {"dateTime", "2023:07:14 18:22:05"},
                 {"offset", "+02:00"}})},
      {"WebP with EXIF",
       "dated.webp",
       {50, 40},
       dated,
       probeMap({{"width", 50},
                 {"height", 40},
                 {"orientation", 1},
                 {"dateTime", "2023:07:14 18:22:05"},
                 {"offset", "+02:00"}})},
      {"GIF", "plain.gif", {33, 17}, {}, probeMap({{"width", 33}, {"height", 17}})},
      {"BMP", "plain.bmp", {21, 11}, {}, probeMap({{"width", 21}, {"height", 11}})},
  };
  for (const Case& c : cases) {
    const QString file = path(c.file);
    // writeImage() picks the format from the extension, so the picture is written as a .jpg first
    // and then renamed. Only the probe meets the bare name.
    if (QString(c.file) == "no-extension") {
      ASSERT_TRUE(fx::writeImage(file + ".jpg", c.size, c.exif)) << c.name;
      ASSERT_TRUE(QFile::rename(file + ".jpg", file)) << c.name;
    } else {
      ASSERT_TRUE(fx::writeImage(file, c.size, c.exif)) << c.name;
    }
    const std::optional<QVariantMap> map = probe(file);
    // Comparing optionals lets a null answer fail with a message, where reading the map directly
    // would be undefined behaviour.
    EXPECT_EQ(map, std::optional<QVariantMap>(c.expected))
        << c.name << ": " << describe(map) << " != " << describe(c.expected);
  }

  // HEIC through libheif: stored (unturned) size, the container's turn as the orientation and
  // the EXIF block's other keys.
  const std::optional<QVariantMap> heic = probe(sharedHeic());
  EXPECT_EQ(heic, std::optional<QVariantMap>(full)) << "HEIC: " << describe(heic);
  const QString avif = path("dated.avif");
  ASSERT_TRUE(fx::writeHeic(avif, {40, 30}, dated, true));
  EXPECT_EQ(probe(avif), std::optional<QVariantMap>(probeMap({{"width", 40},
                                                              {"height", 30},
                                                              {"orientation", 1},
                                                              {"dateTime", "2023:07:14 18:22:05"},
                                                              {"offset", "+02:00"}})))
      << "AVIF: " << describe(probe(avif));

  // A picture whose only readable property is its orientation.
  const QString bare = path("orientation-only.tif");
  // This TIFF has no width or height tag, so the expected map has a single key. One readable
  // property is enough for a map instead of null.
  ASSERT_TRUE(fx::writeBytes(bare, tiffWithOnlyOrientation(3)));
  EXPECT_EQ(probe(bare), std::optional<QVariantMap>(probeMap({{"orientation", 3}})))
      << describe(probe(bare));
}

// exiftool reads the same files: sizes, orientations, original dates and Apple content ids
// must agree with it.
TEST_F(MediaProbeTest, ImagesAgreeWithExiftool) {
  // The check comes before any file is made, so a machine without the tool skips this test and
  // still runs the others.
  if (QStandardPaths::findExecutable("exiftool").isEmpty()) GTEST_SKIP() << "no exiftool";
  fx::Exif dated;
  dated.dateTimeOriginal = "2023:07:14 18:22:05";
  dated.orientation = 3;
  const QStringList files{sharedJpeg(),       sharedHeic(),        path("oracle.png"),
                          path("oracle.tif"), path("oracle.webp"), path("oracle.gif")};
  // The first two entries are shared files that already exist with their own tags. mid(2) leaves
  // them alone and writes the remaining four.
  for (const QString& file : files.mid(2)) {
    // exiv2 writes no EXIF into GIF.
    ASSERT_TRUE(fx::writeImage(file, {37, 23}, file.endsWith(".gif") ? fx::Exif{} : dated));
  }

  QProcess exiftool;
  // With -n exiftool prints numbers, so an orientation reads 3 and not a phrase such as "Rotate
  // 180", which toInteger() couldn't compare. -j gives one JSON object per file.
  exiftool.start("exiftool", QStringList{"-j", "-n", "-ImageWidth", "-ImageHeight", "-Orientation",
                                         "-DateTimeOriginal", "-MediaGroupUUID"} +
                                 files);
  ASSERT_TRUE(exiftool.waitForFinished(60000));
  const QJsonArray oracle = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
  // Results are paired with files by index, so a file missing from the output has to stop the test
  // before the loop.
  ASSERT_EQ(oracle.size(), files.size());
  for (int i = 0; i < files.size(); ++i) {
    const QJsonObject expected = oracle[i].toObject();
    const std::optional<QVariantMap> map = probe(files[i]);
    ASSERT_TRUE(map) << files[i].toStdString();
    // exiftool gives a HEIF picture's size as its container turns it; the probe the stored one.
    const bool turnedByContainer =
        files[i].endsWith(".heic") && map->value("orientation").toLongLong() >= 5;
    // Orientations 5 to 8 swap the sides. The shared HEIC is stored 64 by 48 with orientation 6,
    // so exiftool reports 48 by 64 and its ImageWidth of 48 is held against the probe's height.
    EXPECT_EQ(map->value(turnedByContainer ? "height" : "width").toLongLong(),
              expected["ImageWidth"].toInteger())
        << i;
    EXPECT_EQ(map->value(turnedByContainer ? "width" : "height").toLongLong(),
              expected["ImageHeight"].toInteger())
        << i;
    // A key missing on both sides compares equal here: each side converts to 0, or to an empty
    // string in the checks below. That is how the GIF, which has no EXIF, passes.
    EXPECT_EQ(map->value("orientation").toLongLong(), expected["Orientation"].toInteger()) << i;
    EXPECT_EQ(map->value("dateTime").toString(), expected["DateTimeOriginal"].toString()) << i;
    EXPECT_EQ(map->value("contentId").toString(), expected["MediaGroupUUID"].toString()) << i;
  }
}

// Clips are made first because some derive from others: the portrait one is a copy of the upright
// one, and CLIP.MOV is a copy of the shared MOV. As with images, whole maps are compared, so a
// container without dates must not yield any.
TEST_F(MediaProbeTest, VideosAnswerDisplaySizeDurationAndQuickTimeMetadata) {
  struct Case {
    const char* name;
    QString file;
    QVariantMap expected;
  };
  const QString upright = path("upright.mp4");
  ASSERT_TRUE(fx::writeClip(upright, {320, 240}, 1.5));
  const QString portrait = path("portrait.mp4");
  // The stored frames stay 320 by 240. With a 90 degree turn recorded, the expected display size
  // is 240 by 320, unlike images, which report their stored size plus an orientation.
  ASSERT_TRUE(fx::writeRotatedCopy(upright, portrait, 90));
  const QString capitals = path("CLIP.MOV");
  // The copy differs from the shared file in its name alone, so a failure here while shared.mov
  // works points at case-sensitive extension matching.
  ASSERT_TRUE(QFile::copy(sharedMov(), capitals));
  const QString headerDated = path("header-dated.mp4");
  ASSERT_TRUE(fx::writeClip(headerDated, {160, 120}, 2.0,
                            {"-metadata", "creation_time=2021-03-04T05:06:07Z"}));
  const QString matroska = path("clip.mkv");
  ASSERT_TRUE(fx::writeClip(matroska, {176, 144}, 1.0));
  const QString avi = path("clip.avi");
  ASSERT_TRUE(fx::writeClip(avi, {176, 144}, 1.0));
  const QString webm = path("clip.webm");
  // WebM doesn't accept the mpeg4 codec that writeClip() asks for by default. The later -c:v
  // overrides the earlier one.
  ASSERT_TRUE(fx::writeClip(webm, {176, 144}, 1.0, {"-c:v", "libvpx"}));
  const QString threeGp = path("clip.3gp");
  ASSERT_TRUE(fx::writeClip(threeGp, {176, 144}, 1.0));

  // Dates are expected as UTC milliseconds. 18:22:05 at +02:00 is 16:22:05 UTC, giving
  // 1689351725000, while quickTimeDate keeps the text as written. The header-dated clip,
  // 2021-03-04 05:06:07 UTC, gives 1614834367000 and has no quickTimeDate.
  const std::vector<Case> cases{
      {"MP4 as stored", upright, probeMap({{"width", 320}, {"height", 240}, {"durationMs", 1500}})},
      {"portrait MP4 turned a quarter answers its display size", portrait,
       probeMap({{"width", 240}, {"height", 320}, {"durationMs", 1500}})},
      {"MOV with a content identifier, extension in capitals", capitals,
       probeMap({{"width", 320},
                 {"height", 240},
                 {"durationMs", 1000},
                 {"quickTimeDate", "2023-07-14T18:22:05+0200"},
                 {"contentId", kContentId},
                 {"creationMs", QVariant(qint64{1689351725000})}})},
      {"MP4 dated by its movie header only", headerDated,
       probeMap({{"width", 160},
                 {"height", 120},
                 {"durationMs", 2000},
                 {"creationMs", QVariant(qint64{1614834367000})}})},
      {"Matroska", matroska, probeMap({{"width", 176}, {"height", 144}, {"durationMs", 1000}})},
      {"AVI", avi, probeMap({{"width", 176}, {"height", 144}, {"durationMs", 1000}})},
      {"WebM", webm, probeMap({{"width", 176}, {"height", 144}, {"durationMs", 1000}})},
      {"3GP", threeGp, probeMap({{"width", 176}, {"height", 144}, {"durationMs", 1000}})},
  };
  for (const Case& c : cases) {
    const std::optional<QVariantMap> map = probe(c.file);
    EXPECT_EQ(map, std::optional<QVariantMap>(c.expected))
        << c.name << ": " << describe(map) << " != " << describe(c.expected);
  }
}

// A transport stream's header names no picture size: the first frames are decoded for it, and
// its duration is an estimate.
TEST_F(MediaProbeTest, TransportStreamSizeComesFromItsFrames) {
  const QString file = path("clip.mts");
  ASSERT_TRUE(fx::writeClip(file, {352, 288}, 2.0, {"-f", "mpegts"}));
  const std::optional<QVariantMap> map = probe(file);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->value("width"), QVariant(qint64{352}));
  EXPECT_EQ(map->value("height"), QVariant(qint64{288}));
  // Anything from 1900 to 2100 ms passes. A missing duration converts to 0 and fails.
  EXPECT_NEAR(map->value("durationMs").toDouble(), 2000, 100) << describe(map);
}

// "probe" on the media channel, as the app sends it: one entry per path in request order,
// whatever each path turns out to be.
TEST_F(MediaProbeTest, ChannelBatchKeepsItsOrderWhateverEachPathIs) {
  const QString jpeg = sharedJpeg();
  const QString mov = sharedMov();
  const QString text = path("notes.txt");
  ASSERT_TRUE(fx::writeBytes(text, "shopping list\n"));
  // A directory with a picture's extension, so the name alone can't tell the probe what it is.
  const QString folder = path("folder.jpg");
  ASSERT_TRUE(QDir().mkpath(folder));
  // Opening a FIFO for reading waits for a writer: the probe must not open it at all.
  const QString fifo = path("pipe.mp4");
  const QString fifoImage = path("pipe.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifoImage).constData(), 0600), 0);

  // Declaration order matters: the channel is given a pointer to the registry and its handler
  // refers to media, so both must be destroyed after it.
  ChannelRegistry registry;
  MediaChannel media;
  MethodChannel channel("vellora/media", &registry);
  channel.setMethodCallHandler(
      [&media](const MethodCall& call, MethodResult result) { media.handle(call, result); });
  auto call = [&](const QStringList& paths) {
    return await(channel.invokeMethod("probe", QVariantMap{{"paths", QVariant(paths)}}));
  };

  // Good paths sit between bad ones and two of them are repeated, so a result that is dropped,
  // shifted or merged with its duplicate shows up at a known index. /dev/zero never reaches an end
  // when read.
  const QStringList paths{jpeg,      text,        folder, fifo, mov, path("missing.jpg"),
                          fifoImage, "/dev/zero", jpeg,   "",   mov};
  const MethodReply reply = call(paths);
  ASSERT_TRUE(reply.isSuccess());
  const QVariantList maps = reply.value().toList();
  // Indexes up to 10 are read below, so a short list has to end the test here.
  ASSERT_EQ(maps.size(), paths.size());
  EXPECT_EQ(maps[0].toMap(), probe(jpeg).value());
  EXPECT_EQ(maps[4].toMap(), probe(mov).value());
  // A path that can't be probed keeps its place as a null entry; the batch as a whole still
  // succeeds.
  for (int i : {1, 2, 3, 5, 6, 7, 9}) {
    EXPECT_TRUE(maps[i].isNull()) << i << " " << paths[i].toStdString();
  }
  EXPECT_EQ(maps[8], maps[0]);  // two paths to one file answer equal maps
  EXPECT_EQ(maps[10], maps[4]);

  // No paths is a valid request: the answer is success with an empty list, not an error.
  EXPECT_EQ(call({}), MethodReply::success(QVariantList()));
}

TEST_F(MediaProbeTest, DamagedFilesGiveNullOrWhatCouldBeRead) {
  const QByteArray jpeg = fx::readBytes(sharedJpeg());
  const QByteArray heic = fx::readBytes(sharedHeic());
  const QByteArray mov = fx::readBytes(sharedMov());
  QByteArray noise(4096, '\0');
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  QRandomGenerator random(8);
  for (char& byte : noise) byte = char(random.bounded(256));
  // The bytes ff da mark the start of scan. Cutting 40 bytes after it keeps all the segments that
  // precede the picture data.
  const qsizetype scanStart = jpeg.indexOf("\xff\xda");  // the picture data begins here
  ASSERT_GT(scanStart, 0);

  struct Case {
    const char* name;
    const char* file;
    QByteArray bytes;
    const char* intact;  // null: the probe must answer null; else a subset of that file's map
  };
  // Rows that name an intact file accept either null or a partial map, since how much survives a
  // cut depends on the format. Rows with nullptr hold nothing usable and must give null.
  const std::vector<Case> cases{
      {"zero-byte MP4", "empty.mp4", QByteArray(), nullptr},
      {"zero-byte JPEG", "empty.jpg", QByteArray(), nullptr},
      {"random bytes named HEIC", "noise.heic", noise, nullptr},
      {"random bytes named MP4", "noise.mp4", noise, nullptr},
      {"random bytes named JPEG", "noise.jpg", noise, nullptr},
      {"text named PNG", "text.png", "not a picture at all\n", nullptr},
      {"JPEG cut after its marker", "cut-soi.jpg", jpeg.left(3), nullptr},
      {"JPEG cut inside its EXIF block", "cut-exif.jpg", jpeg.left(60), "jpeg"},
      {"JPEG cut inside its picture data", "cut-scan.jpg", jpeg.left(scanStart + 40), "jpeg"},
      {"HEIC cut in half", "cut.heic", heic.left(heic.size() / 2), "heic"},
      {"MOV cut in half", "cut.mov", mov.left(mov.size() / 2), "mov"},
      {"MOV without its header", "tail.mov", mov.mid(mov.size() / 2), nullptr},
  };
  const QMap<QString, QVariantMap> intact{{"jpeg", probe(sharedJpeg()).value()},
                                          {"heic", probe(sharedHeic()).value()},
                                          {"mov", probe(sharedMov()).value()}};
  for (const Case& c : cases) {
    const QString file = path(c.file);
    ASSERT_TRUE(fx::writeBytes(file, c.bytes)) << c.name;
    const std::optional<QVariantMap> map = probe(file);
    if (c.intact == nullptr) {
      EXPECT_FALSE(map) << c.name << ": " << describe(map);
    } else if (map) {
      // The map may lack keys, but a key it does have must match the undamaged file, so a guessed
      // or half-read value fails.
      EXPECT_TRUE(isPartOf(*map, intact[c.intact])) << c.name << ": " << describe(map);
    }
  }
  // Cut inside the picture data, a JPEG still has all of its metadata.
  EXPECT_EQ(probe(path("cut-scan.jpg")), probe(sharedJpeg()));
}

// Cuts at many lengths and flipped bytes: no crash, and a cut file never reports a value the
// whole file does not have.
TEST_F(MediaProbeTest, SurvivesCutsAndFlippedBytes) {
  // Seeded with a constant so that the same mutants are made on each run and a crash can be
  // reproduced.
  QRandomGenerator random(2024);
  int probed = 0;
  for (const QString& source : {sharedJpeg(), sharedHeic(), sharedMov()}) {
    const QByteArray bytes = fx::readBytes(source);
    const QVariantMap whole = probe(source).value();
    // The mutant keeps the source's extension, so it is handled as the same kind of file. Each
    // round overwrites the previous mutant.
    const QString suffix = source.mid(source.lastIndexOf('.'));
    const QString file = path("mutant" + suffix);
    for (int i = 1; i <= 48; ++i) {
      // Lengths run from 1/49 to 48/49 of the file, never the whole. A file of 4900 bytes would be
      // cut at 100, 200 and so on up to 4800.
      ASSERT_TRUE(fx::writeBytes(file, bytes.left(bytes.size() * i / 49)));
      const std::optional<QVariantMap> map = probe(file);
      if (map) {
        EXPECT_TRUE(isPartOf(*map, whole)) << source.toStdString() << " cut " << i;
      }
      ++probed;
    }
    for (int i = 0; i < 48; ++i) {
      QByteArray mutant = bytes;
      // Metadata lives in the first or, for MP4 and QuickTime, the last few kilobytes.
      const int window = std::min<int>(int(mutant.size()), 4096);
      // Even rounds change the start of the file and odd rounds its end. When the file is shorter
      // than 4096 bytes the window is the whole file and both start at 0.
      const int start = i % 2 == 0 ? 0 : int(mutant.size()) - window;
      for (int flips = 0; flips < 4; ++flips) {
        // Up to four bytes change: a position can be drawn twice, and a random byte can equal the
        // one it replaces.
        mutant[start + random.bounded(window)] = char(random.bounded(256));
      }
      ASSERT_TRUE(fx::writeBytes(file, mutant));
      // The result is ignored because a changed byte may validly yield a different value. The call
      // only has to return.
      probe(file);
      ++probed;
    }
  }
  // Three files with 48 cuts and 48 mutants each make 288 probes, which confirms that no loop
  // ended early.
  EXPECT_EQ(probed, 3 * 96);
}

TEST_F(MediaProbeTest, ProbeAfterItsDeadlineGivesNull) {
  for (const QString& file : {sharedJpeg(), sharedHeic(), sharedMov()}) {
    // The first probe must succeed, so that null from the second can be put down to the deadline.
    // QDeadlineTimer(0) has expired by the time it is passed in.
    ASSERT_TRUE(probe(file)) << file.toStdString();
    EXPECT_FALSE(probe(file, QDeadlineTimer(0))) << file.toStdString();
  }
}

// Sets are compared for equality, so adding or dropping an extension fails until this list changes
// too. Entries are lower case and have no dot.
TEST(VideoExtensionsTest, AreTheNineVideoContainers) {
  EXPECT_EQ(videoExtensions(),
            (QSet<QString>{"mp4", "m4v", "mov", "avi", "mkv", "webm", "3gp", "mts", "m2ts"}));
}

}  // namespace
