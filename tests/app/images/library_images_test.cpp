/*
 * Checks which picture a library item yields, at what size, and with which reason it fails. Most
 * tests write files into a temporary tree, scan it into the library database, look up an item's id
 * by its path and load the image through the cache. Files must therefore be written before the
 * scan, as the ids come from the rows it makes. The size arithmetic and the choice between cloud
 * and device are tested without files. Failures are compared by the reason text carried in
 * MediaImageUnavailable.
 */
#include "app/library/images/cloud_image_provider.h"
#include "app/library/images/cloud_media_cache.h"
#include "app/library/images/display_size.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/library_image_source.h"
#include "app/library/images/media_image_unavailable.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/media_entry.h"
#include "tests/app/library/fake_host.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/host/thumbnails/fixtures.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>

using namespace vellora::images;
using namespace vellora::library;
using vellora::database::LibraryItemRow;
using vellora::database::Session;
using vellora::library::testing::Tree;
using vellora::testing::await;
using vellora::testing::FakeHost;
using vellora::testing::LibraryRig;
using vellora::testing::spinUntil;
namespace media = vellora::testing::media;

namespace {

TEST(DisplayPixelSize, FitsTheBoxInPixelsNeverEnlargesAndStopsAt4096) {
  struct Case {
    int width, height;
    QSizeF box;
    double ratio;
    QSize expected;
  };
  // First case: the box is 2000 × 1600 pixels at ratio 2, and the tighter scale is 2000 / 6000,
  // giving 2000 × 1333. Second case: the box alone would allow 5000 × 3333, but the longer side
  // stops at 4096, and 4000 × 4096 / 6000 rounds to 2731. Fourth case: the unknown width becomes
  // 300, and 300 × 1000 shrinks by 200 / 1000 to 60 × 200.
  const Case cases[] = {
      {6000, 4000, {1000, 800}, 2, {2000, 1333}},
      {6000, 4000, {5000, 5000}, 1, {4096, 2731}},
      {0, 0, {300, 200}, 2, {600, 400}},        // unknown size: the box in pixels
      {0, 1000, {300, 200}, 1, {60, 200}},      // one side unknown takes the box's side
      {400, 300, {2000, 2000}, 2, {400, 300}},  // never enlarged
      {4000, 3000, {0, 0}, 1, {1, 1}},          // an empty box still gives a pixel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayPixelSize(c.width, c.height, c.box, c.ratio), c.expected)
        << c.width << "x" << c.height << " in " << c.box.width() << "x" << c.box.height();
  }
  EXPECT_EQ(fitDecodeSize({400, 300}, {1000, 1000}), QSize(400, 300));
  EXPECT_EQ(fitDecodeSize({4000, 3000}, {1000, 1000}), QSize(1000, 750));
  // A source with a zero side comes back as it is, even though its height of 300 exceeds the box.
  EXPECT_EQ(fitDecodeSize({0, 300}, {10, 10}), QSize(0, 300));
}

QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// What a load ended with: the picture, or the reason of MediaImageUnavailable ("" for another
// error).
struct Outcome {
  DecodedImage image;
  // Three cases: nullopt when no error was heard, an empty string for an error of another type,
  // otherwise the reason itself.
  std::optional<QString> reason;
};

// Loads one picture and blocks, spinning the event loop, until the listener hears an image or an
// error. The handlers write to locals by reference; the subscription is declared after those
// locals and so is destroyed before them.
Outcome loadThrough(ImageCache& cache, const ImageProvider& provider) {
  Outcome outcome;
  bool done = false;
  ImageSubscription s =
      provider.resolve(cache)->listen({[&](const DecodedImage& image) {
                                         outcome.image = image;
                                         done = true;
                                       },
                                       [&](const ImageError& error) {
                                         // The error travels as a stored exception, so it has to
                                         // be rethrown to be told apart by type. The specific
                                         // catch must stand before the catch-all.
                                         try {
                                           std::rethrow_exception(error.error);
                                         } catch (const MediaImageUnavailable& e) {
                                           outcome.reason = e.reason();
                                         } catch (...) {
                                           outcome.reason = QString();
                                         }
                                         done = true;
                                       }});
  // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns
  // a value. After a timeout the caller gets an Outcome with neither image nor reason.
  EXPECT_TRUE(spinUntil([&] { return done; }, 20000)) << provider.key().text().toStdString();
  return outcome;
}

// A library of generated files scanned by the real scanner, the host's real media channel.
class LibraryImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.mkdir(""); }

  // Adds the tree as a library root and scans it, leaving the root in the fixture for later
  // changes. Call it once per test: the root must come back as newly added. A failed ASSERT here
  // ends only this method, not the test that called it.
  void scan() {
    const AddRootResult added = await(rig.roots.addRoot(tree.root()));
    ASSERT_EQ(added.kind, AddRootResult::Kind::added);
    root = *added.root;
    await(rig.scanner->scan(
        root.id, root.path, std::nullopt, false, [] {}, [](int) {}));
  }
  // Gives an empty string when the scan made no row for the path. The path alone identifies a row
  // because each test has a single root.
  QString idOf(const QString& relPath) {
    const auto rows = await(rig.libraryDb.run([relPath](Session& s) {
      return s.selectRows<LibraryItemRow>("SELECT * FROM library_item_model WHERE rel_path = ?",
                                          {relPath});
    }));
    return rows.empty() ? QString() : rows.front().id;
  }
  // A width and height of 0 mean that the size is unknown, so the requested size then follows from
  // the box alone.
  MediaEntry entry(const QString& id, int width = 0, int height = 0) {
    MediaEntry::Fields fields;
    fields.key = id;
    fields.width = width;
    fields.height = height;
    return MediaEntry(fields);
  }
  // The default box is larger than the pictures in these tests, so the result shows the file's own
  // size unless a test passes a smaller box.
  Outcome display(const QString& relPath, QSizeF box = {4000, 4000}) {
    const QString id = idOf(relPath);
    EXPECT_FALSE(id.isEmpty()) << relPath.toStdString();
    return loadThrough(cache, source.displayImage(entry(id), box, 1.0));
  }

  LibraryRig rig;
  Tree tree;
  LibraryRoot root;
  ImageCache cache;
  // Declared last because it is built from parts of the rig, which must exist before it and
  // outlive it.
  LibraryImageSource source{*rig.queue, rig.locator, rig.media};
};

TEST_F(LibraryImagesTest, ThumbnailsComeInTwoSizesAndANewVersionAfterEviction) {
  const MediaEntry item = entry(u"f:0123456789abcdef0123456789abcdef"_qs);
  EXPECT_EQ(source.thumbnail(item, 256).thumbnailKey().size, 256);
  // Requests are rounded to one of two sizes: up to 256 gives 256, and 257 already gives 512.
  // Requests for 200 and 256 thus share one key and one decoded picture.
  EXPECT_EQ(source.thumbnail(item, 100).thumbnailKey().size, 256);
  EXPECT_EQ(source.thumbnail(item, 257).thumbnailKey().size, 512);
  EXPECT_EQ(source.thumbnail(item, 256), source.thumbnail(item, 256));
  EXPECT_EQ(source.thumbnail(item, 256).key(), source.thumbnail(item, 200).key());
  EXPECT_EQ(source.thumbnail(item, 256).key().text(), u"LibraryThumbnailImage(256)"_qs);

  const LibraryThumbnailImage before = source.thumbnail(item, 512);
  // Eviction must change the key of providers made afterwards. With the old key, the image cache
  // could go on serving the picture decoded from the evicted thumbnail.
  await(rig.queue->evict({item.key()}));
  EXPECT_FALSE(source.thumbnail(item, 512) == before);
  EXPECT_FALSE(source.thumbnail(item, 512).key() == before.key());
}

TEST_F(LibraryImagesTest, TheViewerSourceTakesOnlyCloudOnlyItemsWithAContentIdFromTheCloud) {
  DeviceMediaSource device(*rig.queue, rig.locator, rig.media);
  EmptyCloudMediaCache cloud;
  CloudAwareImageSource viewer(device, cloud);
  const QString contentId(64, u'a');
  const struct {
    MediaOrigin origin;
    std::optional<QString> contentId;
    // Only the first case meets both conditions. A cloud item without a content id has nothing to
    // be looked up by, and an item that is also on the device is read there even though its id is
    // known.
    bool fromCloud;
  } cases[] = {
      {MediaOrigin::cloud, contentId, true},
      {MediaOrigin::cloud, std::nullopt, false},
      {MediaOrigin::both, contentId, false},
      {MediaOrigin::device, std::nullopt, false},
  };
  for (const auto& c : cases) {
    MediaEntry::Fields fields;
    fields.key = u"f:0123456789abcdef0123456789abcdef"_qs;
    fields.origin = c.origin;
    fields.contentId = c.contentId;
    const MediaEntry item(fields);
    const auto thumbnail = viewer.thumbnail(item, 300);
    const auto display = viewer.displayImage(item, {800, 600}, 2);
    // The source returns a base pointer, so the cast tells the kinds apart: null means that the
    // provider is not a cloud one.
    const auto* cloudThumbnail = dynamic_cast<const CloudImageProvider*>(thumbnail.get());
    const auto* cloudDisplay = dynamic_cast<const CloudImageProvider*>(display.get());
    EXPECT_EQ(cloudThumbnail != nullptr, c.fromCloud)
        << vellora::core::enumName(c.origin).toStdString();
    EXPECT_EQ(cloudDisplay != nullptr, c.fromCloud)
        << vellora::core::enumName(c.origin).toStdString();
    if (c.fromCloud) {
      EXPECT_EQ(cloudThumbnail->cloudKey(), (CloudImageKey{contentId, CloudImageLoad::thumbnail}));
      EXPECT_EQ(cloudDisplay->cloudKey(), (CloudImageKey{contentId, CloudImageLoad::display}));
      // The app's cloud cache holds nothing yet: the placeholder shows.
      const Outcome none = loadThrough(cache, *thumbnail);
      EXPECT_FALSE(none.image);
    } else {
      // The request for 300 was rounded up to 512, hence the 512 in the comparison. Keys are
      // compared because separate calls need not return the same object.
      EXPECT_EQ(thumbnail->key(), device.thumbnail(item, 512)->key());
      EXPECT_EQ(display->key(), source.displayImage(item, {800, 600}, 2).key());
    }
  }
}

TEST_F(LibraryImagesTest, AThumbnailIsMadeOnDemandAndAMissingOneFailsAsMissing) {
  tree.write("photo.jpg", media::jpegBytes([] {
               QImage image(900, 600, QImage::Format_RGB32);
               image.fill(Qt::yellow);
               return image;
             }()));
  scan();
  const Outcome made = loadThrough(cache, source.thumbnail(entry(idOf("photo.jpg")), 300));
  ASSERT_TRUE(made.image) << made.reason.value_or("?").toStdString();
  // The request for 300 becomes 512, and it is the shorter side that must come near it: 900 × 600
  // then gives about 768 × 512. Fitting the longer side instead would give about 512 × 341 and
  // fail here.
  EXPECT_GE(std::min(made.image->size().width(), made.image->size().height()), 500);

  const Outcome none =
      loadThrough(cache, source.thumbnail(entry(u"f:ffffffffffffffffffffffffffffffff"_qs), 256));
  EXPECT_EQ(none.reason, u"missing"_qs);
}

TEST_F(LibraryImagesTest, DisplayImagesOfPicturesTheViewsDecodeThemselves) {
  QImage wide(80, 40, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  tree.write("turned.jpg", media::jpegBytes(wide, 6));  // shown a quarter turned: 40 × 80
  tree.write("plain.png", pngBytes(400, 300));
  // The HEIC checks at the end run only if this file could be written.
  const bool heic = media::writeHeic(tree.abs("photo.heic"), wide);
  // Blocks until ffmpeg ends, so the file is complete before the scan. The result is also non-zero
  // when the program cannot be started, which makes ffmpeg a requirement of this test.
  const int gif = QProcess::execute(
      "ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                 "-frames:v", "3", tree.abs("moving.gif")});
  ASSERT_EQ(gif, 0);
  scan();

  const Outcome turned = display("turned.jpg");
  ASSERT_TRUE(turned.image);
  EXPECT_EQ(turned.image->size(), QSize(40, 80));

  // Never enlarged; fitted into a smaller box.
  const Outcome plain = display("plain.png");
  ASSERT_TRUE(plain.image);
  EXPECT_EQ(plain.image->size(), QSize(400, 300));
  // This entry carries its size, so the target can be worked out from it: 400 × 300 in 200 × 200
  // scales by a half to 200 × 150.
  const Outcome small =
      loadThrough(cache, source.displayImage(entry(idOf("plain.png"), 400, 300), {200, 200}, 1.0));
  ASSERT_TRUE(small.image);
  EXPECT_EQ(small.image->size(), QSize(200, 150));

  const Outcome moving = display("moving.gif");
  ASSERT_TRUE(moving.image);
  EXPECT_EQ(moving.image->frames.size(), 3);
  EXPECT_EQ(moving.image->delaysMs.size(), 3);
  EXPECT_EQ(moving.image->size(), QSize(64, 48));

  if (heic) {
    const Outcome photo = display("photo.heic");
    ASSERT_TRUE(photo.image) << photo.reason.value_or("?").toStdString();
    EXPECT_EQ(photo.image->size(), QSize(80, 40));
    // Compared with a tolerance and at the centre, since the encoding need not return the exact
    // colour.
    EXPECT_TRUE(media::near(photo.image->frames.first().pixelColor(40, 20), Qt::blue));
  }
}

TEST_F(LibraryImagesTest, OtherFilesGoThroughTheHostOrFail) {
  // These 64 bytes are no picture, so the image checked below can only come from the host's
  // answer.
  tree.write("camera.cr2", QByteArray(64, 'x'));
  tree.write("notes.jpg", pngBytes(10, 10));
  tree.write("gone.png", pngBytes(10, 10));
  scan();
  // A row whose file is no media at all.
  const QString notes = idOf("notes.jpg");
  // The file was scanned under a media name to get a row; now row and file are both renamed.
  // Renaming only one would leave the row without its file, and the load could fail as missing
  // instead of unsupported.
  await(rig.libraryDb.run([notes](Session& s) {
    s.execute("UPDATE library_item_model SET rel_path = 'notes.txt' WHERE id = ?", {notes});
    return 0;
  }));
  QFile::rename(tree.abs("notes.jpg"), tree.abs("notes.txt"));

  FakeHost host(&rig.registry, MediaBridge::kChannel);
  QByteArray bgra;
  // Each pixel is blue, green, red, alpha, so 10 20 F0 FF reads as QColor(0xF0, 0x20, 0x10). Six
  // pixels fill the 3 × 2 picture announced to the caller.
  for (int i = 0; i < 6; ++i) bgra.append("\x10\x20\xF0\xFF", 4);  // red, opaque
  host.succeed("pixels", QVariantMap{{"width", 3}, {"height", 2}, {"bytes", bgra}});

  const Outcome raw = display("camera.cr2", {100, 100});
  ASSERT_TRUE(raw.image) << raw.reason.value_or("?").toStdString();
  EXPECT_EQ(raw.image->size(), QSize(3, 2));
  EXPECT_EQ(raw.image->frames.first().pixelColor(0, 0), QColor(0xF0, 0x20, 0x10));
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].method, u"pixels"_qs);

  EXPECT_EQ(loadThrough(cache, source.displayImage(entry(notes), {100, 100}, 1.0)).reason,
            u"unsupported"_qs);

  // No pixels from the host: failed.
  host.succeed("pixels", QVariant());
  // The box is one pixel wider than before, so that the picture kept for 100 × 100 cannot answer
  // and the host is asked again.
  EXPECT_EQ(display("camera.cr2", {101, 100}).reason, u"failed"_qs);

  // An unavailable root, and an item whose file went missing.
  const QString gone = idOf("gone.png");
  // The file itself is still on disk and its root still available; the mark in the row is enough
  // to make the item missing.
  await(rig.libraryDb.run([gone](Session& s) {
    s.execute("UPDATE library_item_model SET missing_since = 1700000000 WHERE id = ?", {gone});
    return 0;
  }));
  EXPECT_EQ(display("gone.png").reason, u"missing"_qs);
  // Done last, because an unavailable root makes its items missing whatever their own state is.
  await(rig.roots.updateRoot(root.id, RootUpdate{.available = false}));
  EXPECT_EQ(display("camera.cr2", {102, 100}).reason, u"missing"_qs);
}

}  // namespace
