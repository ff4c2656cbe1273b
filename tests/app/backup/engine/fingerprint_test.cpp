// Fingerprints over a real catalog file and real library files: reuse while size, time and pair
// presence hold, rehashing otherwise, the content id reaching the link tables, the 50-per-pass
// fingerprint pass.

#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::backup;
using vellora::backup::testing::CountingHashHost;
using vellora::backup::testing::FakeBackupLibrary;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

// A session with no account. runAuthorized is a plain function, not a coroutine, so the signed-out
// exception leaves the call itself instead of waiting inside a task; an engine path that reached
// the service would fail at once.
class SignedOutSession : public MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return std::nullopt; }
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend) override {
    std::rethrow_exception(sync::SyncSignedOutException::instance());
  }
  QCoro::Task<QString> deviceId() override { co_return QString(); }
};

class FingerprintTest : public ::testing::Test {
 protected:
  // The catalog is opened through db first, so that raw, a second connection to the same file,
  // finds the tables there. A fatal assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(files.isValid());
    await(db.run([](database::Session& s) { s.ensureOpen(); }));
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }

  // Opening with WriteOnly truncates, so writing an existing name replaces its content. The bytes
  // are flushed when the local QFile is destroyed on return, before the caller uses the path.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  // Lowercase hex SHA-256, worked out here independently of the hash host, so that a content id is
  // compared with a second computation.
  static QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }
  // Dereferences the result unchecked, so the file must exist and the key must have been added.
  // Tests about absent files call readLocalSource themselves.
  LocalSource sourceOf(const QString& key) {
    return *await(engine.readLocalSource(library.items.at(key)));
  }

  // Members are built in this order and destroyed in reverse. The engine comes last because it is
  // handed references to those above it, and home outlives db, whose file lies below it.
  TempDataHome home;
  QTemporaryDir files;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  std::unique_ptr<RawSqlite> raw;
  engine::ChannelRegistry registry;
  // Counts hash requests by absolute path and fails those for paths in `failing`. The counts are
  // what tells a reused fingerprint from one computed again with the same result.
  CountingHashHost host{registry};
  ContentHasher hasher{&registry};
  core::ManualClock clock;
  sync::HybridLogicalClock hlc{clock};
  backup::testing::NoDeltaFiles deltas;
  SignedOutSession session;
  cloud::SyncHttpClient http{"https://127.0.0.1:9"};
  MediaApi api{http, session, hlc, clock, deltas};
  UploadByteCounter counter;
  ObjectTransferClient transfer{counter};
  FakeBackupLibrary library{files.path()};
  BackupEngine engine{store, api, hasher, transfer, library, clock};
};

// One item goes through successive states while the hash count of its photo is followed: 1 at
// first, still 1 when unchanged, 2 after a touch, 3 when a pair appears, 4 when it goes.
TEST_F(FingerprintTest, KeptWhileSizeTimeAndPairHoldAndRehashedOtherwise) {
  const QString photo = write("a.heic", "photo bytes");
  const QString key = library.add(1, "a.heic");
  const LocalSource firstSource = sourceOf(key);
  const database::MediaFingerprint first = await(engine.ensureFingerprint(key, firstSource));
  EXPECT_EQ(first.contentId, sha("photo bytes"));
  EXPECT_EQ(first.pairContentId, std::nullopt);
  EXPECT_EQ(first.computedAt, clock.now().toMSecsSinceEpoch());
  // What the engine returns must equal what it stored, because later calls answer from the stored
  // row.
  EXPECT_EQ(await(store.cloud.queryFingerprint(key)), first);
  EXPECT_EQ(host.calls.value(photo), 1);

  // Unchanged: the stored one, no hashing.
  clock.advanceMs(1000);
  // The clock has moved by a second, so equality with `first` also shows that computedAt was not
  // refreshed: the stored row came back untouched.
  EXPECT_EQ(await(engine.ensureFingerprint(key, sourceOf(key))), first);
  EXPECT_EQ(host.calls.value(photo), 1);

  // Touched, same bytes: hashed again, same id, new time.
  {
    // ReadWrite keeps the bytes, where WriteOnly would empty the file. The file has to be open for
    // setFileTime to work.
    QFile touch(photo);
    ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
    // A full hour back makes the new time differ even on a file system with coarse timestamps.
    ASSERT_TRUE(touch.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
  }
  // Adding number 1 again keeps the same key, so the fingerprint stored under it is the one
  // compared with the changed file.
  library.add(1, "a.heic");
  const database::MediaFingerprint touched = await(engine.ensureFingerprint(key, sourceOf(key)));
  EXPECT_EQ(host.calls.value(photo), 2);
  EXPECT_EQ(touched.contentId, first.contentId);
  EXPECT_NE(touched.modifiedAt, first.modifiedAt);

  // A paired video appears with size and time unchanged: file, then pair.
  const QString video = write("a.mov", "the video");
  library.add(1, "a.heic", QStringLiteral("a.mov"));
  const LocalSource withPair = sourceOf(key);
  ASSERT_EQ(withPair.pairFile, video);
  // "the video" is 9 bytes long.
  EXPECT_EQ(withPair.pairSize, 9);
  const database::MediaFingerprint paired = await(engine.ensureFingerprint(key, withPair));
  // The photo is hashed again although it did not change: a change in pair presence renews the
  // fingerprint as a whole, not just its pair half.
  EXPECT_EQ(host.calls.value(photo), 3);
  EXPECT_EQ(host.calls.value(video), 1);
  EXPECT_EQ(paired.pairContentId, sha("the video"));
  EXPECT_EQ(paired.pairSize, 9);

  // And goes again.
  QFile::remove(video);
  // The library row still names a.mov, so the missing pair is noticed from the disk and not from
  // the row.
  const database::MediaFingerprint unpaired = await(engine.ensureFingerprint(key, sourceOf(key)));
  EXPECT_EQ(host.calls.value(photo), 4);
  EXPECT_EQ(unpaired.pairContentId, std::nullopt);

  // A host failure reaches the caller and stores nothing new.
  write("a.heic", "other bytes!");
  // The new content has 12 bytes against 11 before, so the stored fingerprint is stale by size
  // alone, whatever the resolution of the file time.
  library.add(1, "a.heic");
  host.failing.insert(photo);
  EXPECT_THROW(await(engine.ensureFingerprint(key, sourceOf(key))), MediaHashException);
  // Comparing with `unpaired` shows that the failed attempt neither removed nor partly overwrote
  // the earlier row.
  EXPECT_EQ(await(store.cloud.queryFingerprint(key)), unpaired);
}

TEST_F(FingerprintTest, SavingGivesTheLinkRowsTheContentId) {
  const QString key = library.add(2, "b.jpg");
  const QString other = library.add(3, "c.jpg");
  // The rows go in through raw SQL without a content_id, which leaves that column NULL until a
  // fingerprint is saved.
  raw->exec(
      "INSERT INTO album_model (id, name, name_key, position, created_at, updated_at) "
      "VALUES (1, 'Trip', 'trip', 0, 0, 0), (2, 'Home', 'home', 1, 0, 0)");
  // Both items get the same links, a hidden row, a favorite row and a row in both albums, so an
  // update that ignored media_id would show up on `other`.
  for (const QString& id : {key, other}) {
    const std::string k = id.toStdString();
    raw->exec("INSERT INTO hidden_model (media_id, created_at) VALUES ('" + k + "', 0)");
    raw->exec("INSERT INTO favorite_model (media_id, created_at) VALUES ('" + k + "', 0)");
    raw->exec("INSERT INTO album_item_model (album_id, media_id, added_at) VALUES (1, '" + k +
              "', 0), (2, '" + k + "', 0)");
  }
  // A made-up id of 64 characters, the length of a SHA-256 in hex. No file is hashed in this test;
  // it exercises the store alone.
  const QString id(64, u'a');
  await(store.cloud.saveMediaFingerprint({key, 5, 6, id, std::nullopt, std::nullopt, 7}));
  const std::string k = key.toStdString();
  const std::string a = id.toStdString();
  EXPECT_EQ(raw->rows("SELECT content_id FROM hidden_model WHERE media_id = '" + k + "'"),
            QStringList{id});
  EXPECT_EQ(raw->rows("SELECT content_id FROM favorite_model WHERE media_id = '" + k + "'"),
            QStringList{id});
  // The item is in two albums, so the id is expected twice.
  EXPECT_EQ(raw->rows("SELECT content_id FROM album_item_model WHERE media_id = '" + k + "'"),
            (QStringList{id, id}));
  // Other items' rows are left alone.
  EXPECT_EQ(raw->rows("SELECT count(*) FROM album_item_model WHERE content_id IS NULL"),
            QStringList{"2"});
  // The helper gives an SQL NULL back as the text "NULL".
  EXPECT_EQ(raw->rows("SELECT content_id FROM hidden_model WHERE media_id = '" +
                      other.toStdString() + "'"),
            QStringList{"NULL"});
  // The fingerprint row is replaced whole, the pair too.
  await(store.cloud.saveMediaFingerprint({key, 8, 9, id, QString(64, u'b'), 4, 10}));
  // Same key, now without a pair. A save that merged fields would keep the id of 'b's and the pair
  // size 4 from the row before.
  await(store.cloud.saveMediaFingerprint({key, 8, 9, id, std::nullopt, std::nullopt, 11}));
  EXPECT_EQ(await(store.cloud.loadMediaFingerprints()).value(key),
            (database::MediaFingerprint{key, 8, 9, id, std::nullopt, std::nullopt, 11}));
}

TEST_F(FingerprintTest, SourcesAndReachability) {
  write("d.jpg", "d");
  const QString key = library.add(4, "d.jpg");
  // A copy, so the calls below keep using the same entry while the library's rows and locations
  // change around it.
  const library::MediaEntry item = library.items.at(key);
  EXPECT_TRUE(await(engine.isItemReachable(item)));
  const LocalSource source = sourceOf(key);
  EXPECT_EQ(source.size, 1);
  EXPECT_EQ(source.mime, "image/jpeg");
  EXPECT_EQ(source.pairFile, std::nullopt);  // named by no row

  // Named pair that is not there: no pair.
  library.add(4, "d.jpg", QStringLiteral("d.mov"));
  EXPECT_EQ(sourceOf(key).pairFile, std::nullopt);
  // Without a MIME type anywhere, by kind.
  library.locations[key].row.mime.reset();
  // The file is still called d.jpg, so the image/jpeg seen above came from the row and not from
  // the extension.
  EXPECT_EQ(sourceOf(key).mime, "application/octet-stream");

  // A file gone: no source, yet reachable (the file itself is not checked there).
  QFile::remove(files.filePath("d.jpg"));
  EXPECT_EQ(await(engine.readLocalSource(item)), std::nullopt);
  EXPECT_TRUE(await(engine.isItemReachable(item)));
  // Marked missing, root unavailable, unknown key.
  write("d.jpg", "d");
  library.locations[key].row.missingSince = QDateTime::currentDateTimeUtc();
  // The file is back on disk, so the missing mark alone is enough to refuse a source.
  EXPECT_EQ(await(engine.readLocalSource(item)), std::nullopt);
  EXPECT_FALSE(await(engine.isItemReachable(item)));
  // Cleared so that the next refusal can come from the unavailable root and nothing else.
  library.locations[key].row.missingSince.reset();
  library.locations[key].root.available = false;
  EXPECT_FALSE(await(engine.isItemReachable(item)));
  library.locations.erase(key);
  EXPECT_FALSE(await(engine.isItemReachable(item)));
}

// Index 0 is an unknown key, 1 to 3 fail to hash, and 4 to 53 are the fifty that succeed. Skipped
// items therefore do not use up the limit, and 54 is the first one left over.
TEST_F(FingerprintTest, OnePassFingerprintsAtMostFiftySkippingFailures) {
  QStringList ids;
  ids << QStringLiteral("f:%1").arg(999, 32, 10, QLatin1Char('0'));  // not in the index
  for (int i = 0; i < 63; ++i) {
    const QString name = QStringLiteral("p%1.jpg").arg(i);
    const QString path = write(name, "photo " + QByteArray::number(i));
    ids << library.add(100 + i, name);
    // Failures are keyed by the full path that write returned, not by the file name.
    if (i < 3) host.failing.insert(path);  // the first three cannot be hashed
  }
  EXPECT_EQ(await(engine.prefingerprintItems(ids)), 50);
  const auto stored = await(store.cloud.loadMediaFingerprints());
  EXPECT_EQ(stored.size(), 50);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(stored.contains(ids[i]));
  // The two sides of the limit: 53 is the fiftieth success, and 54 was not reached although it
  // could be hashed.
  EXPECT_TRUE(stored.contains(ids[53]));
  EXPECT_FALSE(stored.contains(ids[54]));

  // A stop ends the pass before the next item.
  engine.setStopRequested(true);
  // Ten items without fingerprints remain from index 54 on, so a count of 0 comes from the stop
  // and not from a lack of work.
  EXPECT_EQ(await(engine.prefingerprintItems(ids.mid(54))), 0);
}

}  // namespace
