// Preparation over real files, the real catalog file and the host's own media and hashing
// channels: which items get a thumbnail and a preview, live photos, content the cloud already
// holds or has in its trash, unreachable and unreadable files, oversized files, hashing
// failures, resumed items that take their bytes from the spool, and the catalog record built.

#include "app/backup/listing/cloud_presence.h"
#include "app/backup/queue/backup_queue.h"
#include "host/backup_channel.h"
#include "host/media_channel.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QImage>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::backup;
using library::MediaEntry;
using vellora::testing::await;

namespace {

// What the session reports as this device. Presence entries and the cloud's presence maps are
// matched against it.
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBatch = QStringLiteral("fedcba9876543210fedcba9876543210");
// Typed as qint64, so the size products below are computed in 64 bits.
constexpr qint64 kKiB = 1024;
constexpr qint64 kTakenMs = 1'717'243'200'000;

// Signed in with a known device, but a request throws at the call. Preparation may ask for the
// device id and must manage without the service.
class DeviceSession : public MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return QStringLiteral("acc"); }
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend) override {
    std::rethrow_exception(sync::SyncSignedOutException::instance());
  }
  QCoro::Task<QString> deviceId() override { co_return kDevice; }
};

// Gives the expected content ids and object hashes without going through the host's hashing
// channel.
QString sha(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened gives empty bytes instead of an error; the mistake then shows as a
// content id that does not match.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    await(db.run([](database::Session& s) { s.ensureOpen(); }));
    // Wraps the real media host: thumbnail requests are counted by requested size, then passed on
    // unchanged. Tests can thus tell whether rendering took place and still get real images.
    registry.setHandler(library::MediaBridge::kChannel, [this](const engine::MethodCall& call,
                                                               engine::MethodResult result) {
      if (call.method == u"thumbnails") {
        // One call may ask for several sizes, and they are counted separately.
        for (const QVariant& size : call.arguments.toMap().value("sizes").toList())
          ++renders[size.toLongLong()];
      }
      host.handle(call, result);
    });
    registry.setHandler(ContentHasher::kChannel,
                        [this](const engine::MethodCall& call, engine::MethodResult result) {
                          const QString path = call.arguments.toMap().value("path").toString();
                          // Deletes the file between the engine's look at it and the hashing,
                          // which makes that race happen on demand.
                          if (vanishing.contains(path)) QFile::remove(path);
                          host::BackupChannel::handle(call, result);
                        });
  }
  // The handlers capture the fixture and use `host`, `renders` and `vanishing`, which are
  // destroyed before the registry. Clearing them first leaves no handler that points at destroyed
  // members.
  void TearDown() override {
    registry.setHandler(library::MediaBridge::kChannel, {});
    registry.setHandler(ContentHasher::kChannel, {});
  }

  // A JPEG of width × height pixels, padded with zeros to `size` bytes when that is larger.
  QString writeJpeg(const QString& name, int width, int height, qint64 size) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
      // Format_RGB32 stores one 32-bit QRgb per pixel, which is what makes this cast valid.
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x) line[x] = qRgb(x % 256, y % 256, ((x + y) / 8) % 256);
    }
    const QString path = files.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 80));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::Append));
    // Bytes after the end of the JPEG data do not disturb decoding, so the file gets an exact size
    // and stays a readable picture. A picture already larger than `size` is not cut, so sizes must
    // be chosen above the encoded length.
    if (file.size() < size) file.write(QByteArray(size - file.size(), '\0'));
    return path;
  }
  QString writeBytes(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }

  // A library item of that file, as the listing shows it; its record waiting.
  QString addItem(int n, const QString& file, int width, int height,
                  library::MediaKind kind = library::MediaKind::image,
                  std::optional<QString> pair = std::nullopt, std::optional<QString> name = {}) {
    const QString key = library.add(n, file, std::move(pair));
    // The listing entry is rebuilt from a changed copy of its fields, because the tests need
    // dimensions and a kind that may differ from what the file holds.
    MediaEntry::Fields fields = library.items[key].fields();
    fields.kind = kind;
    fields.width = width;
    fields.height = height;
    fields.takenTime = QDateTime::fromMSecsSinceEpoch(kTakenMs);
    // Minutes from UTC, so three hours behind; a value other than zero shows that the offset
    // reaches the record.
    fields.tzOffsetMin = -180;
    if (kind == library::MediaKind::video) {
      fields.duration = std::chrono::milliseconds(12'345);
      library.locations[key].row.mime = QStringLiteral("video/mp4");
    }
    // No value keeps the library's name, while an empty string replaces it with an empty one. The
    // descriptor test relies on that difference.
    if (name) fields.name = *name;
    library.items[key] = MediaEntry(fields);
    BackupQueueItem record;
    record.assetId = key;
    // The record is kept here as well as in the store: prepare() passes this copy to the engine,
    // and stored() reads the other.
    records[key] = record;
    await(saveQueueItem(store, record));
    return key;
  }

  // Passes the record from `records`, not from the store, so a test that changes a record has to
  // change both. No value means that the item was settled without an upload; catalog entries
  // collect in `entries` across calls.
  std::optional<PreparedItem> prepare(const QString& key, BackupSettings settings = {}) {
    return await(engine.prepareItem(records.at(key), entries, settings));
  }
  // Reads from the catalog file, which shows what a restart would find and not just what the
  // engine returned.
  std::optional<BackupQueueItem> stored(const QString& key) {
    return await(loadQueueItem(store, key));
  }
  // Adds the content to a copy of the present snapshot. `presence` says which devices are recorded
  // as having it, and a trashed record gets a trash time one millisecond after capture.
  void holdInCloud(const QString& contentId, database::PresenceMap presence, bool trashed) {
    database::CatalogMedia media;
    media.takenAt = kTakenMs;
    if (trashed) media.trashedAt = kTakenMs + 1;
    QMap<QString, database::CatalogMediaEntry> all = snapshot.media();
    all.insert(contentId, {contentId, media, QStringLiteral("1717243200000-0000-x"), false,
                           std::move(presence)});
    snapshot = CatalogSnapshot::of(all, {}, {});
  }

  database::testing::TempDataHome home;
  QTemporaryDir files;
  QTemporaryDir cache;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  engine::ChannelRegistry registry;
  host::MediaChannel host;
  QMap<qint64, int> renders;  // thumbnail requests by size
  QSet<QString> vanishing;    // files removed just before the host hashes them
  ContentHasher hasher{&registry};
  library::MediaBridge media{&registry};
  core::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'750'000'000'000)};
  sync::HybridLogicalClock hlc{clock};
  backup::testing::NoDeltaFiles deltas;
  DeviceSession session;
  cloud::SyncHttpClient http{"https://127.0.0.1:9"};
  MediaApi api{http, session, hlc, clock, deltas};
  UploadByteCounter counter;
  ObjectTransferClient transfer{counter};
  backup::testing::FakeBackupLibrary library{files.path()};
  CatalogSnapshot snapshot;
  // Unlike in planning, the media bridge is passed here, and thumbnails and previews are requested
  // through it.
  BackupEngine engine{store,
                      api,
                      hasher,
                      transfer,
                      library,
                      clock,
                      BackupPreparationSources{[this] { return snapshot; }, &media}};
  std::map<QString, BackupQueueItem> records;
  std::vector<CatalogEntry> entries;
};

// The file's own dimensions are separate from the listed ones, so a case can hide the size from
// the engine. A file width of 0 means that there is no picture at all.
struct PreviewCase {
  const char* name;
  int fileWidth, fileHeight;  // the picture in the file
  int width, height;          // as the listing shows it
  qint64 size;
  library::MediaKind kind;
  bool thumbnail, preview;
};

TEST_F(PrepareTest, ThumbnailsAndPreviewsBySizeAndKind) {
  // The bytes and the dimensions both count. At 2,000 x 1,000, 409,600 bytes give no preview and
  // 3,072,000 do; at 1,200 x 900 even the larger file gets none. With unknown dimensions the bytes
  // decide alone, and 513 KiB is enough.
  const std::vector<PreviewCase> cases = {
      {"a 400 KB photo", 2000, 1000, 2000, 1000, 400 * kKiB, library::MediaKind::image, true,
       false},
      {"2,000 x 1,000 at 3 MB", 2000, 1000, 2000, 1000, 3000 * kKiB, library::MediaKind::image,
       true, true},
      {"1,200 x 900 at 3 MB", 1200, 900, 1200, 900, 3000 * kKiB, library::MediaKind::image, true,
       false},
      {"unknown size above 512 KiB", 2000, 1000, 0, 0, 513 * kKiB, library::MediaKind::image, true,
       true},
      {"a video", 0, 0, 4000, 3000, 3000 * kKiB, library::MediaKind::video, false, false},
  };
  int n = 0;
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    // Cleared for each case, so the counts below belong to one item.
    renders.clear();
    const QString name = QStringLiteral("item%1.%2").arg(n).arg(c.fileWidth ? "jpg" : "mp4");
    if (c.fileWidth) {
      writeJpeg(name, c.fileWidth, c.fileHeight, c.size);
    } else {
      writeBytes(name, QByteArray(c.size, 'v'));  // no picture in it: the host renders none
    }
    const QString key = addItem(n, name, c.width, c.height, c.kind);
    const std::optional<PreparedItem> prepared = prepare(key);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->thumbnail.has_value(), c.thumbnail);
    EXPECT_EQ(prepared->preview.has_value(), c.preview);
    // Counting requests, and not just results, also catches a preview that was rendered and then
    // dropped.
    EXPECT_EQ(renders.value(1600), c.preview ? 1 : 0);
    if (c.thumbnail) {
      EXPECT_TRUE(QImage::fromData(*prepared->thumbnail, "JPEG").width() <= 512);
      const ObjectDescriptor* t = prepared->content.object(MediaObjectKind::thumbnail);
      ASSERT_NE(t, nullptr);
      // The descriptor must state the length and hash of the very bytes that are returned for
      // upload, or the two would disagree at the receiving end.
      EXPECT_EQ(*t, (ObjectDescriptor{prepared->thumbnail->size(), "image/jpeg",
                                      sha(*prepared->thumbnail)}));
      EXPECT_EQ(prepared->media.thumb, prepared->thumbnail->size());
    }
    if (c.preview) {
      const QImage shown = QImage::fromData(*prepared->preview, "JPEG");
      // More than 512 pixels shows that this is a separate rendering and not the thumbnail again.
      EXPECT_GT(std::max(shown.width(), shown.height()), 512);
      EXPECT_LE(std::max(shown.width(), shown.height()), 1600);
      const ObjectDescriptor* s = prepared->content.object(MediaObjectKind::screen);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->sha256, sha(*prepared->preview));
      EXPECT_EQ(prepared->media.screen, prepared->preview->size());
    } else {
      // Without a preview, both the upload descriptor and the catalog record must leave it out;
      // one of them alone would announce an object that does not exist.
      EXPECT_EQ(prepared->content.object(MediaObjectKind::screen), nullptr);
      EXPECT_EQ(prepared->media.screen, std::nullopt);
    }
    EXPECT_EQ(prepared->media.kind, c.kind == library::MediaKind::video
                                        ? database::CloudMediaKind::video
                                        : database::CloudMediaKind::photo);
  }
}

TEST_F(PrepareTest, BuildsTheDescriptorRecordAndSavedRecord) {
  // The file is 1,200 x 900 while the listing says 900 x 1,200, as for a rotated picture. The
  // record is expected to follow the listing.
  const QString file = writeJpeg("IMG_1.JPG", 1200, 900, 700 * kKiB);
  const QString key =
      addItem(1, "IMG_1.JPG", 900, 1200, library::MediaKind::image, std::nullopt, QString());
  // Moves the clock away from its starting value, so updatedAt shows the time of preparation.
  clock.advanceMs(5000);
  const std::optional<PreparedItem> prepared = prepare(key);
  ASSERT_TRUE(prepared);
  // The hash covers the whole file, including the zero padding after the picture.
  const QString id = sha(readAll(file));
  EXPECT_EQ(prepared->content.contentId(), id);
  EXPECT_EQ(prepared->content.original(),
            (ObjectDescriptor{700 * kKiB, QStringLiteral("image/jpeg"), id}));

  database::CatalogMedia expected;
  expected.kind = database::CloudMediaKind::photo;
  expected.takenAt = kTakenMs;
  expected.tzOffsetMin = -180;
  expected.width = 900;
  expected.height = 1200;
  expected.mime = QStringLiteral("image/jpeg");
  expected.name = QStringLiteral("IMG_1.JPG");  // the listing's name is empty
  expected.size = 700 * kKiB;
  // Taken from the result, since the encoded length depends on the JPEG encoder. The thumbnail
  // test checks it against the real bytes.
  expected.thumb = prepared->thumbnail->size();
  // Comparing the whole record also checks the fields left unset, such as the preview and pair
  // sizes.
  EXPECT_EQ(prepared->media, expected);

  // Starts from the original record and changes five fields, so an unexpected change to another
  // one fails the comparison.
  BackupQueueItem saved = records.at(key);
  saved.state = BackupItemState::preparing;
  saved.kind = database::CloudMediaKind::photo;
  saved.contentId = id;
  saved.bytes = 700 * kKiB;
  saved.updatedAt = clock.now().toMSecsSinceEpoch();
  EXPECT_EQ(prepared->record, saved);
  EXPECT_EQ(stored(key), saved);
  // New content adds no catalog entry during preparation; the entries seen in these tests come
  // from content that the cloud already holds.
  EXPECT_TRUE(entries.empty());
}

TEST_F(PrepareTest, ALivePhotoCarriesItsPairedVideo) {
  // The bytes are JPEG despite the name, which is enough here because the checks concern the kind
  // and the pair.
  writeJpeg("IMG_2.HEIC", 800, 600, 100 * kKiB);
  const QByteArray movie(300 * kKiB, 'm');
  writeBytes("IMG_2.MOV", movie);
  const QString key =
      addItem(2, "IMG_2.HEIC", 800, 600, library::MediaKind::image, QStringLiteral("IMG_2.MOV"));
  const std::optional<PreparedItem> prepared = prepare(key);
  ASSERT_TRUE(prepared);
  // The listing calls the item an image; the paired file found on disk turns it into a live photo.
  EXPECT_EQ(prepared->media.kind, database::CloudMediaKind::live);
  EXPECT_EQ(prepared->media.pairSize, 300 * kKiB);
  const ObjectDescriptor* pair = prepared->content.object(MediaObjectKind::pair);
  ASSERT_NE(pair, nullptr);
  // The pair has its own size, type and hash and stays a separate object. The item's content id
  // does not take its place.
  EXPECT_EQ(*pair, (ObjectDescriptor{300 * kKiB, QStringLiteral("video/quicktime"), sha(movie)}));
  EXPECT_EQ(stored(key)->kind, database::CloudMediaKind::live);
}

TEST_F(PrepareTest, ContentTheCloudHoldsIsSettledWithoutUpload) {
  // Widths of 300, 301 and 302 make the three files differ, so they hash to three content ids.
  const QString a = writeJpeg("a.jpg", 300, 200, 50 * kKiB);
  const QString b = writeJpeg("b.jpg", 301, 200, 50 * kKiB);
  const QString c = writeJpeg("c.jpg", 302, 200, 50 * kKiB);
  const QString keyA = addItem(1, "a.jpg", 300, 200);
  const QString keyB = addItem(2, "b.jpg", 301, 200);
  const QString keyC = addItem(3, "c.jpg", 302, 200);
  // Three cloud states: held by another device, held by this one, and in the trash.
  holdInCloud(sha(readAll(a)), {{QStringLiteral("other"), {true, "h"}}}, false);
  holdInCloud(sha(readAll(b)), {{kDevice, {true, "h"}}}, false);
  holdInCloud(sha(readAll(c)), {}, true);

  // Live, this device not recorded yet: done, and one presence entry.
  EXPECT_FALSE(prepare(keyA));
  ASSERT_EQ(entries.size(), 1u);
  // The content is there but not known to be on this device, so a presence entry takes the place
  // of an upload.
  EXPECT_EQ(entries[0].op, database::CatalogOp::presence);
  EXPECT_EQ(entries[0].entity, "media");
  EXPECT_EQ(entries[0].key, sha(readAll(a)));
  EXPECT_EQ(entries[0].device, kDevice);
  EXPECT_EQ(entries[0].has, true);
  // The stamp begins with the manual clock's milliseconds.
  EXPECT_TRUE(entries[0].hlc.startsWith("1750000000000-"));
  const BackupQueueItem doneA = *stored(keyA);
  EXPECT_EQ(doneA.state, BackupItemState::done);
  EXPECT_EQ(doneA.contentId, sha(readAll(a)));
  EXPECT_EQ(doneA.bytes, 50 * kKiB);

  // Already recorded here: done, no entry.
  EXPECT_FALSE(prepare(keyB));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(stored(keyB)->state, BackupItemState::done);

  // In the cloud trash: excluded.
  EXPECT_FALSE(prepare(keyC));
  const BackupQueueItem trashed = *stored(keyC);
  EXPECT_EQ(trashed.state, BackupItemState::excluded);
  EXPECT_EQ(trashed.reason, "deletedElsewhere");
  // The content id is saved even for an excluded item, which records what was matched in the
  // trash.
  EXPECT_EQ(trashed.contentId, sha(readAll(c)));
  EXPECT_EQ(entries.size(), 1u);
  // None of the three was rendered: the cloud is consulted after hashing and before the costlier
  // images.
  EXPECT_TRUE(renders.isEmpty());
}

TEST_F(PrepareTest, ItemsThatCannotBeSentAreSettled) {
  writeJpeg("gone.jpg", 10, 10, 1000);
  writeJpeg("away.jpg", 10, 10, 1000);
  writeJpeg("vanishing.jpg", 10, 10, 1000);
  const QString gone = addItem(1, "gone.jpg", 10, 10);
  const QString away = addItem(2, "away.jpg", 10, 10);
  const QString vanished = addItem(3, "vanishing.jpg", 10, 10);
  // Shares its file with the first item; what sets it apart is that its listing entry is erased
  // below.
  const QString unlisted = addItem(4, "gone.jpg", 10, 10);
  {
    QFile huge(files.filePath("huge.mov"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte above the limit. Resizing creates a sparse file on file systems that support it, so
    // little disk space is used.
    ASSERT_TRUE(huge.resize(BackupEngine::kMaxItemBytes + 1));  // sparse
  }
  const QString tooLarge = addItem(5, "huge.mov", 10, 10, library::MediaKind::video);
  library.items.erase(unlisted);
  library.locations[away].root.available = false;
  QFile::remove(files.filePath("gone.jpg"));
  // The file still exists when its source is read and goes just before hashing. That is why it
  // ends differently from gone.jpg, which is already missing at the first look.
  vanishing.insert(files.filePath("vanishing.jpg"));
  const qint64 now = clock.now().toMSecsSinceEpoch();

  EXPECT_FALSE(prepare(unlisted));
  // An item the library no longer lists has its queue row deleted and is not marked as failed.
  EXPECT_EQ(stored(unlisted), std::nullopt);

  EXPECT_FALSE(prepare(away));
  EXPECT_EQ(stored(away)->state, BackupItemState::excluded);
  // An unavailable root gets the same reason as an item without a local file, because the item
  // exists but its bytes cannot be reached now.
  EXPECT_EQ(stored(away)->reason, "icloudOnly");

  EXPECT_FALSE(prepare(gone));
  EXPECT_EQ(stored(gone)->state, BackupItemState::failed);
  EXPECT_EQ(stored(gone)->reason, "unreadable");

  EXPECT_FALSE(prepare(vanished));
  const BackupQueueItem failed = *stored(vanished);
  EXPECT_EQ(failed.state, BackupItemState::failed);
  EXPECT_EQ(failed.reason, "hash_not_found");
  EXPECT_EQ(failed.attempts, 1);
  // The first failed hash counts as one attempt and sets the next try 60,000 ms, one minute,
  // later.
  EXPECT_EQ(failed.nextTryAt, now + 60'000);

  EXPECT_FALSE(prepare(tooLarge));
  EXPECT_EQ(stored(tooLarge)->state, BackupItemState::tooLarge);
  // The real size is kept with the state, so the row shows how large the item is.
  EXPECT_EQ(stored(tooLarge)->bytes, BackupEngine::kMaxItemBytes + 1);
  EXPECT_TRUE(renders.isEmpty());
}

TEST_F(PrepareTest, AResumedItemTakesItsBytesFromTheSpool) {
  const QString file = writeJpeg("r.jpg", 2000, 1000, 3000 * kKiB);
  const QString key = addItem(1, "r.jpg", 2000, 1000);
  const QString id = sha(readAll(file));
  // A reference into `records`, so prepare() sees these changes; saving afterwards brings the
  // store in line.
  BackupQueueItem& record = records.at(key);
  record.state = BackupItemState::sending;
  record.batchId = kBatch;
  record.uploadId = QStringLiteral("upload-1");
  await(saveQueueItem(store, record));

  // The spool entry of another item only: rendered anew.
  const std::optional<PreparedItem> rendered = prepare(key);
  ASSERT_TRUE(rendered);
  // Nothing has been spooled for this item yet, so both sizes are rendered, once each.
  EXPECT_EQ(renders.value(512), 1);
  EXPECT_EQ(renders.value(1600), 1);
  // A fresh item moves to preparing, but a resumed one keeps its sending state and upload id.
  // Losing them would cut it off from the upload already begun.
  EXPECT_EQ(rendered->record.state, BackupItemState::sending);
  EXPECT_EQ(rendered->record.uploadId, "upload-1");

  PreparedItem spooled = *rendered;
  // Plain text instead of JPEG data: these bytes cannot come from a renderer, so finding them
  // again proves where they were read.
  spooled.thumbnail = QByteArray("spooled thumbnail");
  spooled.preview = QByteArray("spooled preview");
  await(engine.writeSpool(kBatch, {spooled}));
  // Forgets the two renders above, so an empty map afterwards means that the resumed run asked for
  // none.
  renders.clear();
  const std::optional<PreparedItem> resumed = prepare(key);
  ASSERT_TRUE(resumed);
  EXPECT_TRUE(renders.isEmpty());
  EXPECT_EQ(resumed->thumbnail, QByteArray("spooled thumbnail"));
  EXPECT_EQ(resumed->preview, QByteArray("spooled preview"));
  // The descriptor is worked out from the spooled bytes and not carried over from the first
  // preparation.
  EXPECT_EQ(resumed->content.object(MediaObjectKind::thumbnail)->sha256, sha("spooled thumbnail"));
  // "spooled preview" is 15 bytes long.
  EXPECT_EQ(resumed->media.screen, 15);
  EXPECT_EQ(stored(key)->state, BackupItemState::sending);
  // The spool replaces the derived images alone; the content id still comes from the original
  // file.
  EXPECT_EQ(resumed->content.contentId(), id);
}

}  // namespace
