// Queue planning over the real catalog file: what the reads of the library, the fingerprints
// and the cloud catalog make of every item, the folder listing in pages, what a second plan of
// an unchanged library writes (nothing), a listing still loading (deletes nothing), the batch
// ids in use, and an open batch that holds a video while videos are held.

#include "app/backup/engine/queue_planning.h"
#include "app/backup/queue/backup_queue.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

using namespace vellora;
using namespace vellora::backup;
using library::MediaEntry;
using vellora::testing::await;

namespace {

// Epoch milliseconds at which the manual clock starts. Planned rows must carry it as updatedAt,
// which shows that the planner reads the injected clock.
constexpr qint64 kNow = 1'750'000'000'000;
constexpr qint64 kTaken = 1'717'243'200'000;

// Has an account and a device id but throws on a request, so planning is tested as signed in and
// must finish without the service.
class NoCloudSession : public MediaSessionAccess {
 public:
  std::optional<QString> currentAccountId() const override { return QStringLiteral("acc"); }
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend) override {
    std::rethrow_exception(sync::SyncSignedOutException::instance());
  }
  QCoro::Task<QString> deviceId() override { co_return QStringLiteral("device"); }
};

// The number in decimal, zero-padded to 32 digits after "f:", so keyOf(5) ends in 31 zeros and a
// 5.
QString keyOf(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
}

// The number in hex, zero-padded to the 64 digits of a SHA-256: contentOf(80) ends in 50. Tests
// give an item and its content the same number, which makes mismatches easy to spot.
QString contentOf(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0'));
}

// The capture time is set twice, as a QDateTime and in milliseconds, and the two have to agree.
// The kind keeps its default, which counts as a photo: the expected priorities below include the
// photo bonus.
MediaEntry itemOf(int n, qint64 taken = kTaken) {
  MediaEntry::Fields f;
  f.key = keyOf(n);
  f.takenTime = QDateTime::fromMSecsSinceEpoch(taken);
  f.tzOffsetMin = 0;
  f.takenAtMs = taken;
  f.width = 4000;
  f.height = 3000;
  f.name = QStringLiteral("IMG_%1.JPG").arg(n);
  return MediaEntry(f);
}

class PlanQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    await(db.run([](database::Session& s) { s.ensureOpen(); }));
    BackupCycleSources cycle;
    // Reads `items` and `loaded` when called, so a test can change the library between two plans
    // without setting the sources again.
    cycle.listing = [this] {
      return library::LibraryIndexState(library::IndexItemList(items),
                                        library::MediaAccess::authorized, loaded);
    };
    cycle.sizes = &sizes;
    // unavailableItems and folderPage stay unset here. Tests that need them take a copy of the
    // sources, fill them in and set it again.
    engine.setCycleSources(std::move(cycle));
    settings.enabled = true;
  }

  // Reads the queue back from the catalog file and keys it by asset, so that whole maps can be
  // compared whatever order the rows come in.
  std::map<QString, BackupQueueItem> queue() {
    std::map<QString, BackupQueueItem> all;
    for (BackupQueueItem& record : await(loadQueueItems(store))) all[record.assetId] = record;
    return all;
  }
  // Adds one record to a copy of the current media and builds a new snapshot from it. Earlier
  // records survive, and the engine sees the result because it asks for the snapshot through a
  // lambda.
  void holdInCloud(int n, bool trashed = false) {
    database::CatalogMedia media;
    media.takenAt = kTaken;
    if (trashed) media.trashedAt = kTaken + 1;
    QMap<QString, database::CatalogMediaEntry> all = snapshot.media();
    all.insert(contentOf(n),
               {contentOf(n), media, QStringLiteral("1717243200000-0000-x"), false, {}});
    snapshot = CatalogSnapshot::of(all, {}, {});
  }
  // SQLite counts rows inserted, updated or deleted on one connection since it was opened, so this
  // has to run through db; a second connection would miss the engine's writes. An update that
  // stores equal values still counts.
  qint64 totalChanges() {
    return await(db.run([](database::Session& s) {
      qint64 total = 0;
      s.forEachRow("SELECT total_changes()", {},
                   [&total](const database::RowCursor& row) { total = row.integer(0); });
      return total;
    }));
  }

  database::testing::TempDataHome home;
  QTemporaryDir files;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  engine::ChannelRegistry registry;
  ContentHasher hasher{&registry};
  core::ManualClock clock{QDateTime::fromMSecsSinceEpoch(kNow)};
  sync::HybridLogicalClock hlc{clock};
  backup::testing::NoDeltaFiles deltas;
  NoCloudSession session;
  cloud::SyncHttpClient http{"https://127.0.0.1:9"};
  MediaApi api{http, session, hlc, clock, deltas};
  UploadByteCounter counter;
  ObjectTransferClient transfer{counter};
  backup::testing::FakeBackupLibrary library{files.path()};
  CatalogSnapshot snapshot;
  // The null pointer stands where the media bridge would go: planning renders no images.
  BackupEngine engine{store,
                      api,
                      hasher,
                      transfer,
                      library,
                      clock,
                      BackupPreparationSources{[this] { return snapshot; }, nullptr}};
  std::vector<MediaEntry> items;
  bool loaded = true;
  QHash<QString, qint64> sizeTable;
  // A coroutine lambda's captures live in the lambda object and not in the coroutine frame, so it
  // is kept as a member for as long as its tasks may run.
  ItemSizesOf sizes{[this]() -> QCoro::Task<QHash<QString, qint64>> { co_return sizeTable; }};
  BackupSettings settings;
};

TEST_F(PlanQueueTest, EveryItemIsPlannedFromTheLibraryTheFingerprintsAndTheCloud) {
  // Capture times one second apart give the items different priorities and let the cloud twin
  // below match item 8 alone.
  for (int n = 1; n <= 8; ++n) items.push_back(itemOf(n, kTaken + n * 1000));
  sizeTable = {{keyOf(1), 1234}};
  for (int n : {2, 3, 4}) {
    // The third value is the size, which the planner takes over as the row's bytes: 502 for item
    // 2.
    await(store.cloud.saveMediaFingerprint({keyOf(n), 0, 500 + n, contentOf(n), {}, {}, 0}));
  }
  holdInCloud(2);
  holdInCloud(3, true);
  holdInCloud(4);
  // Item 8 has no fingerprint yet; a cloud record of its time and size makes it probable.
  database::CatalogMedia twin;
  // Same time and dimensions as item 8, under a content id that no fingerprint here has, so the
  // match can be probable but not certain.
  twin.takenAt = kTaken + 8000;
  twin.width = 4000;
  twin.height = 3000;
  QMap<QString, database::CatalogMediaEntry> all = snapshot.media();
  all.insert(contentOf(80),
             {contentOf(80), twin, QStringLiteral("1717243200000-0001-x"), false, {}});
  snapshot = CatalogSnapshot::of(all, {}, {});
  // Items 4 and 5 have no file now; 4's content is in the cloud, so only 5 is held back.
  BackupCycleSources cycle = engine.cycleSources();
  cycle.unavailableItems = []() -> QCoro::Task<QSet<QString>> {
    co_return QSet<QString>{keyOf(4), keyOf(5)};
  };
  QList<QStringList> pages;
  // The parameters are taken by value because a coroutine may outlive the caller's arguments.
  // Offset 0 returns a full page of 1000, which makes the engine ask again at 1000; the single key
  // there ends the listing.
  cycle.folderPage = [&pages](QString root, QString directory, int start,
                              int count) -> QCoro::Task<QStringList> {
    pages << QStringList{root, directory, QString::number(start), QString::number(count)};
    // Fails one folder to show that the plan goes on: item 7 stays waiting and the other folder is
    // still applied.
    if (root == "bad") throw std::runtime_error("gone");
    QStringList page;
    if (start == 0) {
      for (int i = 0; i < 1000; ++i) page << QStringLiteral("f:other%1").arg(i);
    } else {
      page << keyOf(6);
    }
    co_return page;
  };
  engine.setCycleSources(cycle);
  // The text before the first slash is the root and the rest the directory, so "0123/Trips/2024"
  // asks for "0123" and "Trips/2024", and "bad" has an empty directory.
  settings.excludedFolders = {"0123/Trips/2024", "bad"};
  // A row whose item is not in the finished listing; the plan has to delete it.
  BackupQueueItem gone;
  gone.assetId = keyOf(99);
  await(saveQueueItem(store, gone));

  vellora::testing::LogCapture log;
  const QSet<QString> probable = await(engine.planQueue(settings));
  EXPECT_EQ(probable, QSet<QString>{keyOf(8)});
  // The log names the type of the exception and leaves out its text, "gone". `contains` compares
  // the whole line.
  EXPECT_TRUE(log.lines.contains("backup: a pasta não foi lida: runtime_error"))
      << log.lines.join("\n").toStdString();
  // Sorted so that the check does not depend on which folder is read first.
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (QList<QStringList>{{"0123", "Trips/2024", "0", "1000"},
                                       {"0123", "Trips/2024", "1000", "1000"},
                                       {"bad", "", "0", "1000"}}));

  const auto planned = queue();
  EXPECT_FALSE(planned.contains(keyOf(99)));
  // Row 99 is gone, and the thousand foreign keys from the folder page created no rows.
  ASSERT_EQ(planned.size(), 8u);
  struct Expected {
    int n;
    BackupItemState state;
    std::optional<QString> reason;
    qint64 bytes;
  };
  const std::vector<Expected> expected = {
      {1, BackupItemState::waiting, std::nullopt, 1234},
      {2, BackupItemState::done, std::nullopt, 502},
      {3, BackupItemState::excluded, "deletedElsewhere", 503},
      {4, BackupItemState::done, std::nullopt, 504},
      {5, BackupItemState::excluded, "icloudOnly", 0},
      {6, BackupItemState::excluded, "folder", 0},
      {7, BackupItemState::waiting, std::nullopt, 0},  // its folder could not be read
      {8, BackupItemState::waiting, std::nullopt, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.n);
    const BackupQueueItem& record = planned.at(keyOf(e.n));
    EXPECT_EQ(record.state, e.state);
    EXPECT_EQ(record.reason, e.reason);
    EXPECT_EQ(record.bytes, e.bytes);
    EXPECT_EQ(record.updatedAt, kNow);
  }
  EXPECT_EQ(planned.at(keyOf(2)).contentId, contentOf(2));
  EXPECT_EQ(planned.at(keyOf(1)).priority, kTaken + 1000 + kPhotoPriorityBonus);
  // A probable match still waits for upload but carries an extra priority term, here 8000 for its
  // time plus both bonuses.
  EXPECT_EQ(planned.at(keyOf(8)).priority,
            kTaken + 8000 + kPhotoPriorityBonus + kProbablePriorityBonus);
}

TEST_F(PlanQueueTest, AnUnchangedLibraryPlannedAgainWritesNothing) {
  for (int n = 1; n <= 10'000; ++n) {
    items.push_back(itemOf(n, kTaken + n));
    sizeTable.insert(keyOf(n), 1000 + n);
  }
  await(engine.planQueue(settings));
  EXPECT_EQ(queue().size(), 10'000u);
  // An hour passes, so a planner that rewrote rows merely to refresh updatedAt would be caught by
  // the change count.
  clock.advanceMs(3'600'000);
  const qint64 before = totalChanges();
  await(engine.planQueue(settings));
  EXPECT_EQ(totalChanges(), before);

  // One item changed size: one row written.
  sizeTable.insert(keyOf(5), 1);
  await(engine.planQueue(settings));
  // Item 5 goes from 1005 bytes to 1, and the other 9,999 rows are not written.
  EXPECT_EQ(totalChanges(), before + 1);
}

TEST_F(PlanQueueTest, AListingStillLoadingDeletesNothing) {
  for (int n = 1; n <= 3; ++n) items.push_back(itemOf(n));
  await(engine.planQueue(settings));
  // A record in an open batch, with its upload id and parts.
  std::map<QString, BackupQueueItem> planned = queue();
  // Starts from the planned row and adds upload progress, the part of a record that could not be
  // rebuilt from the library.
  BackupQueueItem sending = planned.at(keyOf(3));
  sending.state = BackupItemState::sending;
  sending.batchId = "batch1";
  sending.uploadId = "upload1";
  sending.partSize = 100;
  sending.parts = {{1, "etag"}};
  await(saveQueueItem(store, sending));

  items = {itemOf(1)};
  // While loading, an absent item may simply not have been read yet, so items 2 and 3 must keep
  // their rows.
  loaded = false;
  await(engine.planQueue(settings));
  planned = queue();
  EXPECT_EQ(planned.size(), 3u);
  // Compares the whole record: the plan may not reset the state, batch, upload id or parts of an
  // item being sent.
  EXPECT_EQ(planned.at(keyOf(3)), sending);

  loaded = true;
  await(engine.planQueue(settings));
  // Once the listing is complete, absence is final, and even the row in an open batch is removed.
  EXPECT_EQ(queue().size(), 1u);
}

// SetUp gives no unavailableItems, so the planner cannot learn whether item 1 has its file back.
// It keeps the earlier hold, while item 2, which had none, is planned as usual.
TEST_F(PlanQueueTest, WithoutTheLibrarysMissingItemsHeldItemsStayHeld) {
  items = {itemOf(1), itemOf(2)};
  BackupQueueItem held;
  held.assetId = keyOf(1);
  held.state = BackupItemState::excluded;
  held.reason = "icloudOnly";
  await(saveQueueItem(store, held));
  await(engine.planQueue(settings));
  const auto planned = queue();
  EXPECT_EQ(planned.at(keyOf(1)).state, BackupItemState::excluded);
  EXPECT_EQ(planned.at(keyOf(1)).reason, "icloudOnly");
  EXPECT_EQ(planned.at(keyOf(2)).state, BackupItemState::waiting);
  // The setting that sends such items anyway lets it go.
  settings.icloudOnly = true;
  await(engine.planQueue(settings));
  EXPECT_EQ(queue().at(keyOf(1)).state, BackupItemState::waiting);
}

TEST_F(PlanQueueTest, BatchIdsInUse) {
  EXPECT_EQ(await(engine.activeBatchIds()), QSet<QString>());
  // Two rows share "a" and one has no batch, so four rows give two ids.
  const std::vector<std::optional<QString>> ids = {"a", "a", "b", std::nullopt};
  int n = 0;
  for (const auto& id : ids) {
    BackupQueueItem record;
    record.assetId = keyOf(++n);
    record.batchId = id;
    await(saveQueueItem(store, record));
  }
  EXPECT_EQ(await(engine.activeBatchIds()), (QSet<QString>{"a", "b"}));
}

// The photo would be free to go, yet the open batch comes first: nothing is started beside it
// until its video may be sent.
TEST_F(PlanQueueTest, AnOpenBatchHoldingAVideoWaitsWhileVideosAreHeld) {
  BackupQueueItem video;
  video.assetId = keyOf(1);
  video.kind = CloudMediaKind::video;
  video.state = BackupItemState::sending;
  video.batchId = "open1";
  BackupQueueItem photo;
  photo.assetId = keyOf(2);
  photo.priority = 10;
  await(saveQueueItem(store, video));
  await(saveQueueItem(store, photo));
  const auto before = queue();
  // The media client here fails every request: answering false without one is the point.
  EXPECT_FALSE(await(engine.runNextBatch(settings, true, {})));
  // Whole maps are compared, so the video keeps its batch and the photo does not join one.
  EXPECT_EQ(queue(), before);
  EXPECT_EQ(engine.state().phase, BackupPhase::idle);
}

}  // namespace
