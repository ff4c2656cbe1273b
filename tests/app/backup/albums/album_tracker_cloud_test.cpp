// Two computers of one account on the fake cloud: album and favourite writes through the
// catalog writer on one reach the other's tables in one cycle (its flush, the other's refresh
// and sync); nothing is written while a computer's catalog is behind; refused change batches,
// a kill before the slice, and bursts of table events.

#include "tests/app/backup/albums/tracker_device.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/gzip_codec.h"
#include "tests/app/backup/storage_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>
#include <csignal>

namespace vellora::testing {
namespace {

// Writes n as 64 hex digits, padded on the left with zeros: contentOf(9) is 63 zeros and a 9,
// contentOf(100) ends in 64. Giving the same n to files with different keys makes them the same
// content, which is how an item on one computer finds its file on the other.
QString contentOf(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QChar(u'0'));
}

// The two computers share the HTTP client, session, transfers, clock and timers, but each has its
// own folder and so its own catalog. Rows can pass between them only through the cloud, and file
// keys and album row ids are local to each.
class AlbumTrackerCloudTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    StorageCloudFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // next lines would dereference a client that may not have been set.
    if (HasFatalFailure()) return;
    // The last argument seeds the computer's random generator, so runs repeat while the two
    // computers still draw different values.
    a.emplace(folderA.path(), *client, access, *transfers, timers, now, 1);
    b.emplace(folderB.path(), *client, access, *transfers, timers, now, 2);
    a->bind(session.accountId);
    b->bind(session.accountId);
  }
  void TearDown() override {
    // The computers were built over the base fixture's client and transfers, so they must be gone
    // before its TearDown runs.
    a.reset();
    b.reset();
    StorageCloudFixture::TearDown();
  }

  // One cycle: what `from` wrote goes up, `to` reads it and reconciles.
  static void cycle(TrackerDevice& from, TrackerDevice& to) {
    // The order matters: a refresh before the flush would not find the new entries, and a sync
    // before the refresh would reconcile against the old snapshot.
    await(from.uploader.flush());
    await(to.uploader.refresh());
    await(to.tracker.syncAlbums());
  }

  database::testing::TempDataHome home;
  QTemporaryDir folderA;
  QTemporaryDir folderB;
  core::ManualClock now{QDateTime::currentDateTimeUtc()};
  // Built from the clock above, so it has to be declared after it. The computers come later still,
  // because they use both.
  kit::ManualTimerScheduler timers{now};
  std::optional<TrackerDevice> a;
  std::optional<TrackerDevice> b;
  const QString changesRoute = "POST /v1/media/{app}/changes";
};

TEST_F(AlbumTrackerCloudTest, WritesOnOneComputerGiveTheSameRowsOnTheOtherAfterOneCycle) {
  a->addFile("f:a1", contentOf(1));
  a->addFile("f:a2", contentOf(2));
  b->addFile("f:b1", contentOf(1));
  b->addFile("f:b2", contentOf(2));
  // Every write gets the same t and the manual clock stands still, so the rename has to win over
  // the creation without a later wall time.
  const QDateTime t = now.now();
  const qint64 trip = await(a->writer.createAlbum("Trip", t));
  const qint64 homeId = await(a->writer.createAlbum("Home", t));
  await(a->writer.renameAlbum(trip, "Summer", t));
  EXPECT_EQ(await(a->writer.addToAlbum(trip, {"f:a1", "f:a2"}, t)), 2);
  EXPECT_EQ(await(a->writer.removeFromAlbum(trip, {"f:a2"})), 1);
  await(a->writer.reorderAlbums({homeId, trip}));
  await(a->writer.setCover(trip, "f:a1", t));
  EXPECT_EQ(await(a->writer.setFavorites({"f:a2"}, true, t)), 1);

  cycle(*a, *b);
  // The reorder gives Home position 0 and the renamed album position 1. The cover was set as f:a1
  // but arrives as f:b1, the key of the same content in this computer's own library.
  EXPECT_EQ(b->albums(), QStringList({"Home|0|-", "Summer|1|f:b1"}));
  EXPECT_EQ(b->members(), QStringList{"Summer:f:b1"});
  EXPECT_EQ(b->favorites(), QStringList{"f:b2"});
  // Rows applied from the other computer must not come back as changes of this one, or the two
  // would keep sending each other the same edits.
  EXPECT_EQ(b->pending(), QStringList());
  EXPECT_TRUE(await(b->tracker.reconcile()).isEmpty());

  // Removals travel the same way.
  EXPECT_EQ(await(a->writer.setFavorites({"f:a2"}, false, t)), 1);
  await(a->writer.deleteAlbum(homeId));
  cycle(*a, *b);
  // Summer stays at position 1: deleting Home leaves the gap and does not renumber the remaining
  // album.
  EXPECT_EQ(b->albums(), QStringList{"Summer|1|f:b1"});
  EXPECT_EQ(b->favorites(), QStringList());
  EXPECT_EQ(b->pending(), QStringList());
}

TEST_F(AlbumTrackerCloudTest, BothRenamingOneAlbumInOneCycleEndsWithTheLaterStampOnBoth) {
  const qint64 onA = await(a->writer.createAlbum("Trip", now.now()));
  cycle(*a, *b);
  // Row ids belong to one catalog, so the album has to be looked up by name here; onA would mean
  // nothing in this database.
  const qint64 onB = b->albumId("Trip");
  await(a->writer.renameAlbum(onA, "Alpha", now.now()));
  // One second on the shared clock makes Beta the later rename, so the expected winner does not
  // depend on which computer flushes first.
  now.advanceMs(1'000);
  await(b->writer.renameAlbum(onB, "Beta", now.now()));

  // Both flushes come before either refresh, so each snapshot already holds both renames when the
  // tables are reconciled. The cycle helper would refresh one side before the other had sent its
  // edit.
  await(a->uploader.flush());
  await(b->uploader.flush());
  await(a->uploader.refresh());
  await(b->uploader.refresh());
  await(a->tracker.syncAlbums());
  await(b->tracker.syncAlbums());
  EXPECT_EQ(a->albums(), QStringList{"Beta|0|-"});
  EXPECT_EQ(b->albums(), QStringList{"Beta|0|-"});
  EXPECT_EQ(a->pending(), QStringList());
  EXPECT_EQ(b->pending(), QStringList());
}

TEST_F(AlbumTrackerCloudTest, NothingIsWrittenWhileTheCatalogIsBehindOrOfANewerFormat) {
  // These rows go straight into the store and not through the writer, so the tracker is not told
  // of them. Only a reconcile could turn them into entries, and that is what must not happen yet.
  const qint64 local = await(b->store.albums.createAlbum("Local", now.now()));
  b->addFile("f:b1", contentOf(1));
  await(b->store.favorites.setFavorites({"f:b1"}, true, now.now()));
  auto untouched = [&] {
    EXPECT_EQ(b->pending(), QStringList());
    // An album made in the store has no uid until the tracker takes it up, so an empty uid shows
    // that the sync stopped before touching the row.
    EXPECT_FALSE(await(b->store.albums.findAlbum(local))->uid.has_value());
  };
  await(b->tracker.syncAlbums());  // no head read yet
  untouched();

  a->addFile("f:a9", contentOf(9));
  await(a->writer.setFavorites({"f:a9"}, true, now.now()));
  await(a->uploader.flush());
  // Asking from b's own applied sequence lists the slices it has yet to read. There must be
  // exactly one, the favourite just flushed, because the next step overwrites that object.
  const backup::CatalogHead head = await(api->head(b->uploader.state().appliedSeq));
  ASSERT_EQ(head.deltas.size(), 1u);
  putObject(backup::sliceObjectKey(prefix(), head.deltas.front().id),
            backup::gzipCompress(R"({"v":2,"entries":[]})"));
  await(b->uploader.refresh());
  // Fatal on purpose: had the refresh accepted the slice, the check after the next sync would be
  // testing something else.
  ASSERT_TRUE(b->uploader.versionUnsupported());
  await(b->tracker.syncAlbums());
  untouched();
}

TEST_F(AlbumTrackerCloudTest, ARefusedChangeBatchKeepsTheEditAndALaterFlushSendsIt) {
  a->addFile("f:a1", contentOf(1));
  b->addFile("f:b1", contentOf(1));
  // A count of -1 keeps the fault in place for every attempt, so a retry inside the flush cannot
  // get through.
  fault(changesRoute, {{"status", 503}, {"message", "unavailable"}, {"count", -1}});
  EXPECT_EQ(await(a->writer.setFavorites({"f:a1"}, true, now.now())), 1);
  await(a->uploader.flush());
  EXPECT_EQ(a->favorites(), QStringList{"f:a1"});
  EXPECT_EQ(a->pending(), QStringList{"put favorite " + contentOf(1)});

  control->clearFaults(session.accountId);
  // No new write is made here. The flush inside the cycle has only the kept entry to send.
  cycle(*a, *b);
  EXPECT_EQ(a->pending(), QStringList());
  EXPECT_EQ(b->favorites(), QStringList{"f:b1"});
}

TEST_F(AlbumTrackerCloudTest, ABurstOfTableEventsMakesOneReconcileAndItsOwnEntriesOneMore) {
  QStringList keys;
  for (int i = 0; i < 100; ++i) {
    keys << QStringLiteral("f:x%1").arg(i);
    a->addFile(keys.back(), contentOf(100 + i));
  }
  // The refresh and the added files may themselves lead to a reconcile. Letting the delay pass and
  // the chain drain first means the count below starts from rest.
  await(a->uploader.refresh());
  timers.advanceMs(1'000);
  a->settle();
  const int before = a->tracker.reconcileCount();

  for (const QString& key : keys) {
    await(a->store.favorites.setFavorites({key}, true, now.now()));
    // A hundred steps of 5 ms spread the burst over 500 ms, and no reconcile may run in that time.
    timers.advanceMs(5);
  }
  EXPECT_EQ(a->tracker.reconcileCount(), before);
  timers.advanceMs(1'000);
  a->settle();
  EXPECT_EQ(a->tracker.reconcileCount(), before + 1);
  EXPECT_EQ(a->pending().size(), 100);

  // Counting starts after the first reconcile, so the burst's own writes are left out and only
  // what the second one does to these three tables is seen.
  int tableWrites = 0;
  const database::TableSet albumTables = {"favorite_model", "album_model", "album_item_model"};
  const core::Subscription watching =
      a->db.tableUpdates().listen([&](const database::TableSet& tables) {
        if (tables.intersects(albumTables)) ++tableWrites;
      });
  ASSERT_TRUE(a->tracker.syncPending());  // the entries changed the snapshot
  timers.advanceMs(1'000);
  a->settle();
  EXPECT_EQ(a->tracker.reconcileCount(), before + 2);
  // The second reconcile finds tables and entries already in agreement and writes no row. A write
  // here would raise another table event and the reconciles would never come to rest.
  EXPECT_EQ(tableWrites, 0);
  EXPECT_EQ(a->pending().size(), 100);
  EXPECT_FALSE(a->tracker.syncPending());
}

// The child process of the kill test: writes a favourite and an album straight to its catalog,
// as the writes do before their entries are handed on, and dies at once.
TEST(AlbumTrackerKillChild, WritesLocallyThenDies) {
  // Only the parent test sets this variable. In an ordinary run of the whole binary the test
  // skips, so it cannot kill the runner.
  const QString folder = qEnvironmentVariable("VELLORA_ALBUM_CHILD_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "started by the kill test";
  database::CatalogDatabase db(database::testing::deviceCatalogConnection(folder));
  database::CatalogStore store(db);
  const QDateTime t = QDateTime::currentDateTimeUtc();
  await(store.cloud.saveMediaFingerprint({"f:k", 1, 2, contentOf(1), {}, {}, 3}));
  const qint64 id = await(store.albums.createAlbum("Offline", t));
  await(store.albums.addItems(id, {"f:k"}, t));
  await(store.favorites.setFavorites({"f:k"}, true, t));
  ::kill(::getpid(), SIGKILL);
}

TEST_F(AlbumTrackerCloudTest, WritesKilledBeforeTheirSliceAreUploadedOnceAfterRestart) {
  QTemporaryDir folder;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELLORA_ALBUM_CHILD_FOLDER", folder.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AlbumTrackerKillChild.*"});
  ASSERT_TRUE(spinUntil([&] { return child.state() == QProcess::NotRunning; }, 60'000));
  // QProcess reports CrashExit for a process ended by a signal. A skipped test or a filter that
  // matched nothing would exit normally and stop the test here.
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
  const QByteArray output = child.readAll();
  // Death by signal alone does not prove that the writes took place, so the output must also show
  // that this test started and reported no failure.
  ASSERT_TRUE(output.contains("[ RUN      ] AlbumTrackerKillChild.WritesLocallyThenDies"))
      << output.toStdString();
  ASSERT_FALSE(output.contains("Failure")) << output.toStdString();

  a.reset();
  TrackerDevice restarted(folder.path(), *client, access, *transfers, timers, now, 3);
  // Only the listing is filled: the fingerprint of f:k is already in the folder's catalog, saved
  // by the child before it died.
  restarted.library.add("f:k");
  restarted.bind(session.accountId);
  await(restarted.uploader.refresh());
  await(restarted.tracker.syncAlbums());
  // The child's album had no uid; the sync has just given it one, so this read has to come after
  // syncAlbums.
  const QString uid = *await(restarted.store.albums.albumRows()).front().uid;
  // An album item's key is the album uid, a colon and the content id, never the local file key, so
  // another computer can resolve it to its own file.
  EXPECT_EQ(restarted.pending(), QStringList({"put favorite " + contentOf(1), "put album " + uid,
                                              "put album_item " + uid + u':' + contentOf(1)}));
  await(restarted.uploader.flush());
  // A second sync after the flush must find nothing left to send; otherwise the same rows would be
  // uploaded twice.
  await(restarted.tracker.syncAlbums());
  EXPECT_EQ(restarted.pending(), QStringList());

  b->addFile("f:b1", contentOf(1));
  await(b->uploader.refresh());
  await(b->tracker.syncAlbums());
  EXPECT_EQ(b->uploader.snapshot().albums().size(), 1);
  EXPECT_EQ(b->albums(), QStringList{"Offline|0|-"});
  EXPECT_EQ(b->members(), QStringList{"Offline:f:b1"});
  EXPECT_EQ(b->favorites(), QStringList{"f:b1"});
}

}  // namespace
}  // namespace vellora::testing
