// Batch runs of real files through the fake cloud into s3rver, with the real catalog file and
// the catalog uploader: a batch opened, uploaded, described and completed; one upload per
// content; a stopped batch resumed without a new one; batches the server lost or closed; items
// the completion does not store; quota and size refusals; storage released by planning.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/queue/backup_queue.h"
#include "app/kit/base/timer_scheduler.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/backup/storage_cloud_fixture.h"
#include "tests/app/database/db_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace vellora::testing {
namespace {

using backup::BackupItemState;
using backup::BackupQueueItem;

// Tests use these strings both to count requests with requestsOf and to aim a fault at one step of
// a batch: opening it, getting its URLs or completing it.
const QString kOpenRoute = "POST /v1/media/{app}/batches";
const QString kUrlsRoute = "POST /v1/media/{app}/batches/{id}/urls";
const QString kCompleteRoute = "POST /v1/media/{app}/batches/{id}/complete";

// The seed fixes the content: equal size and seed give equal bytes in any run. A test that needs
// separate uploads must vary one of them, since equal bytes count as one content.
QByteArray randomBytes(qint64 size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(seed);
  for (char& c : bytes) c = char(generator.bounded(256));
  return bytes;
}

QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Drives single batches: addFile puts a file, a library entry and a queue record in place, runNext
// sends them, and the tests read back the queue, the spool and the uploader's snapshot. The engine
// is not bound to an account, since no whole cycle runs here.
class BatchRunTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    StorageCloudFixture::SetUp();
    // A fatal failure in the base SetUp ends just that function, so without this check the lines
    // below could dereference objects that were never made.
    if (HasFatalFailure()) return;
    media.emplace(*client, access, clock, core::RealClock::instance(), deltas);
    uploader.emplace(*media, db, *transfers, timers);
    await(uploader->bind(session.accountId));
    engine.emplace(store, *media, hasher, *transfers, library, core::RealClock::instance(),
                   backup::BackupPreparationSources{[this] { return uploader->snapshot(); }});
    backup::BackupCycleSources cycle;
    cycle.uploader = &*uploader;
    cycle.listing = [this] {
      // The listing is rebuilt from library.items at each call, so a test can change the map
      // between runs and the engine sees the new content.
      std::vector<library::MediaEntry> items;
      for (const auto& [key, item] : library.items) items.push_back(item);
      return library::LibraryIndexState(library::IndexItemList(std::move(items)),
                                        library::MediaAccess::authorized, true);
    };
    engine->setCycleSources(std::move(cycle));
    engine->setFitToQuota(true);
    settings.enabled = true;
  }
  void TearDown() override {
    // The engine holds a pointer to the uploader and calls it for snapshots, so it has to go
    // first; the base TearDown runs once both are gone.
    engine.reset();
    uploader.reset();
    StorageCloudFixture::TearDown();
  }

  // A waiting item of a file with these bytes; earlier items have higher priority.
  QString addFile(int n, const QByteArray& bytes) {
    const QString name = QStringLiteral("item%1.jpg").arg(n);
    QFile file(QDir(files.path()).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The file has to be written and closed by now: add reads its size and time from disk, and
    // unflushed bytes would give an entry that does not match the file.
    const QString key = library.add(n, name);
    BackupQueueItem record;
    record.assetId = key;
    // Item 1 gets 999, item 2 gets 998 and so on, so a batch takes items in the order of their
    // numbers. Tests rely on this where they name an item by its position.
    record.priority = 1000 - n;
    record.bytes = bytes.size();
    await(backup::saveQueueItem(store, record));
    return key;
  }
  std::map<QString, BackupQueueItem> queue() {
    std::map<QString, BackupQueueItem> all;
    for (BackupQueueItem& r : await(backup::loadQueueItems(store))) all[r.assetId] = r;
    return all;
  }
  // True means a batch was completed, false that none was, whether for lack of items or after a
  // refusal. A transfer that fails on the network leaves as an exception instead.
  bool runNext() { return await(engine->runNextBatch(settings, false, {})); }
  QStringList spooledBatches() {
    return QDir(engine->spoolRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
  // Every record back to waiting with no batch fields, and no spool left.
  void expectAllWaiting(const QStringList& keys) {
    const auto records = queue();
    for (const QString& key : keys) {
      SCOPED_TRACE(key.toStdString());
      const BackupQueueItem& r = records.at(key);
      EXPECT_EQ(r.state, BackupItemState::waiting);
      EXPECT_EQ(r.batchId, std::nullopt);
      EXPECT_EQ(r.uploadId, std::nullopt);
      EXPECT_TRUE(r.uploaded.isEmpty());
    }
    EXPECT_EQ(spooledBatches(), QStringList());
  }
  // A batch opened and left sending: the first storage PUT answers 503.
  QStringList leaveBatchOpen() {
    // The failed run keeps the records in sending with their batch id, and the spool directory in
    // place, for the next runNext to resume from. The fault is cleared at the end, so the caller
    // decides how that run goes.
    const QStringList keys{addFile(1, randomBytes(1000, 1)), addFile(2, randomBytes(2000, 2))};
    fault("STORAGE PUT", {{"status", 503}, {"s3_code", "SlowDown"}});
    EXPECT_THROW(runNext(), backup::TransferNetworkException);
    const auto records = queue();
    for (const QString& key : keys) {
      EXPECT_EQ(records.at(key).state, BackupItemState::sending);
      EXPECT_TRUE(records.at(key).batchId.has_value());
    }
    EXPECT_EQ(spooledBatches().size(), 1);
    control->clearFaults(session.accountId);
    return keys;
  }

  // Later members are built from earlier ones (store from db, hasher from registry, timers from
  // timerClock, library from files), so this order is also the order of construction and must be
  // kept.
  QTemporaryDir cache;
  QTemporaryDir files;
  database::testing::TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  engine::ChannelRegistry registry;  // no hashing handler: local hashing
  backup::ContentHasher hasher{&registry};
  backup::CatalogDeltaEncoder deltas;
  sync::HybridLogicalClock clock{core::RealClock::instance()};
  // Drives the uploader's timers alone and stands still in these tests. The media client, the
  // logical clock and the engine run on the real clock.
  core::ManualClock timerClock{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{timerClock};
  std::optional<backup::MediaApi> media;
  std::optional<backup::CatalogChangeUploader> uploader;
  backup::testing::FakeBackupLibrary library{files.path()};
  std::optional<backup::BackupEngine> engine;
  backup::BackupSettings settings;
};

TEST_F(BatchRunTest, ABatchIsOpenedUploadedDescribedAndCompleted) {
  const QByteArray first = randomBytes(1000, 1);
  const QString a = addFile(1, first);
  const QString b = addFile(2, randomBytes(70'000, 2));
  const QString twin = addFile(3, first);  // the same content as a
  // The mark is set under the item's key, while the catalog lists hidden items by content id, so
  // the check below also covers that translation.
  await(store.hidden.setHidden({b}, true, QDateTime::currentDateTimeUtc()));
  clearLog();
  ASSERT_TRUE(runNext());
  EXPECT_EQ(requestsOf(kOpenRoute), 1);
  EXPECT_EQ(engine->state().phase, backup::BackupPhase::confirming);
  EXPECT_FALSE(engine->state().quotaFull);

  auto records = queue();
  for (const QString& key : {a, b}) {
    const BackupQueueItem& r = records.at(key);
    EXPECT_EQ(r.state, BackupItemState::done);
    EXPECT_EQ(r.bytesSent, r.bytes);
    EXPECT_EQ(r.batchId, std::nullopt);
    EXPECT_TRUE(r.uploaded.isEmpty());
  }
  EXPECT_EQ(records.at(twin).state, BackupItemState::waiting);
  EXPECT_EQ(records.at(twin).batchId, std::nullopt);
  EXPECT_EQ(spooledBatches(), QStringList());

  // The catalog holds both with this device's presence, and b's hidden mark.
  const backup::CatalogSnapshot snapshot = uploader->snapshot();
  for (const QString& key : {a, b}) {
    const QString id = *records.at(key).contentId;
    ASSERT_TRUE(snapshot.media().contains(id));
    EXPECT_EQ(snapshot.media()[id].media->size, records.at(key).bytes);
    const database::PresenceMap presence = snapshot.media()[id].presence;
    EXPECT_TRUE(std::any_of(presence.begin(), presence.end(), [this](const auto& mark) {
      return mark.first == session.deviceId && mark.second.has;
    }));
  }
  EXPECT_EQ(snapshot.liveKeysOf("hidden"), QSet<QString>{*records.at(b).contentId});
  EXPECT_EQ(*records.at(a).contentId, sha256Of(first));

  // The twin is settled by the catalog: nothing more goes up.
  clearLog();
  // False although the twin becomes done: its content is in the catalog already, so the record is
  // settled and no batch is left to open.
  EXPECT_FALSE(runNext());
  EXPECT_EQ(queue().at(twin).state, BackupItemState::done);
  EXPECT_EQ(requestsOf(kOpenRoute), 0);
  EXPECT_EQ(requestsOf("STORAGE PUT"), 0);
}

TEST_F(BatchRunTest, AnInterruptedBatchResumesWithoutANewOne) {
  const QStringList keys = leaveBatchOpen();
  clearLog();
  EXPECT_TRUE(runNext());
  EXPECT_EQ(requestsOf(kOpenRoute), 0);
  const auto records = queue();
  for (const QString& key : keys) EXPECT_EQ(records.at(key).state, BackupItemState::done);
  EXPECT_EQ(spooledBatches(), QStringList());
}

TEST_F(BatchRunTest, AResumedBatchWithNothingLeftToSendIsAbandoned) {
  leaveBatchOpen();
  // Both files left the library: preparation drops their records.
  library.items.clear();
  clearLog();
  EXPECT_FALSE(runNext());
  EXPECT_EQ(requestsOf("DELETE /v1/media/{app}/batches/{id}"), 1);
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(spooledBatches(), QStringList());
}

// One refusal of an open batch: route picks the step, status and message form the answer.
struct DeadBatchCase {
  const char* name;
  QString route;
  int status;
  const char* message;
};

TEST_F(BatchRunTest, AResumedBatchTheServerLostOrClosedGoesBackToWaiting) {
  const std::vector<DeadBatchCase> cases = {
      {"409 on the URLs", kUrlsRoute, 409, "batch_closed"},
      {"404 on the URLs", kUrlsRoute, 404, "batch_not_found"},
      {"409 at completion", kCompleteRoute, 409, "batch_closed"},
  };
  int round = 0;
  for (const DeadBatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rounds share one fixture, so records and files of the last round have to go, or they
    // could join the next batch.
    await(backup::clearQueue(store));
    library.items.clear();
    library.locations.clear();
    // New items and bytes each round, so that no content is in the cloud yet.
    ++round;
    // Round 1 uses items 11 and 12 with seeds 11 and 21, round 3 items 31 and 32 with seeds 13 and
    // 23, so neither keys nor contents repeat.
    const QStringList keys{addFile(round * 10 + 1, randomBytes(1000, quint32(10 + round))),
                           addFile(round * 10 + 2, randomBytes(2000, quint32(20 + round)))};
    fault("STORAGE PUT", {{"status", 503}, {"s3_code", "SlowDown"}});
    EXPECT_THROW(runNext(), backup::TransferNetworkException);
    control->clearFaults(session.accountId);
    // Set after the first run has opened the batch, so the refusal meets the resumed run. That run
    // gives up the dead batch and returns false.
    fault(c.route, {{"status", c.status}, {"message", c.message}, {"count", -1}});
    EXPECT_FALSE(runNext());
    expectAllWaiting(keys);
    // Later cycles send the items in a new batch.
    control->clearFaults(session.accountId);
    EXPECT_TRUE(runNext());
    for (const QString& key : keys) EXPECT_EQ(queue().at(key).state, BackupItemState::done);
  }
}

TEST_F(BatchRunTest, ABatchNotFoundAtCompletionWaitsAgain) {
  const QStringList keys{addFile(1, randomBytes(1000, 1)), addFile(2, randomBytes(2000, 2))};
  fault(kCompleteRoute, {{"status", 404}, {"message", "batch_not_found"}});
  EXPECT_FALSE(runNext());
  expectAllWaiting(keys);
}

TEST_F(BatchRunTest, ItemsTheCompletionDoesNotStoreAreRetried) {
  const QByteArray stored = randomBytes(1000, 1);
  const QByteArray refused = randomBytes(1000, 3);
  const QString a = addFile(1, stored);
  const QString b = addFile(2, randomBytes(1000, 2));
  const QString c = addFile(3, refused);
  // The overwritten answer stores a, fails c with a reason and leaves b out altogether. An item
  // the answer does not mention counts as not stored and gets the general reason "failed".
  fault(kCompleteRoute,
        {{"set", QJsonObject{{"stored", QJsonArray{sha256Of(stored)}},
                             {"failed", QJsonArray{QJsonObject{{"content_id", sha256Of(refused)},
                                                               {"reason", "missing"}}}}}}});
  // The engine takes the real clock, so the retry time is known just within the run's bounds: with
  // before at 5,000 and after at 5,400 it must lie from 65,000 to 65,400, one minute after the
  // failure.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  EXPECT_TRUE(runNext());
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  const auto records = queue();
  EXPECT_EQ(records.at(a).state, BackupItemState::done);
  for (const auto& [key, reason] : {std::pair{b, "failed"}, std::pair{c, "missing"}}) {
    const BackupQueueItem& r = records.at(key);
    EXPECT_EQ(r.state, BackupItemState::failed);
    EXPECT_EQ(r.reason, reason);
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(r.batchId, std::nullopt);
    ASSERT_TRUE(r.nextTryAt);
    EXPECT_GE(*r.nextTryAt, before + 60'000);
    EXPECT_LE(*r.nextTryAt, after + 60'000);
  }
  // Only the stored item reaches the local catalog.
  EXPECT_EQ(uploader->snapshot().media().keys(), QStringList{sha256Of(stored)});
}

TEST_F(BatchRunTest, AnObjectTooLargeSettlesThatItemAndTheOthersWait) {
  const QString a = addFile(1, randomBytes(1000, 1));
  const QString b = addFile(2, randomBytes(1000, 2));
  const QString c = addFile(3, randomBytes(1000, 3));
  // The index counts from zero in the order sent: priorities 999, 998 and 997 put a at 0, b at 1
  // and c at 2, so b alone is settled.
  fault(kOpenRoute,
        {{"status", 413}, {"message", "object_too_large"}, {"details", QJsonObject{{"index", 1}}}});
  EXPECT_FALSE(runNext());
  auto records = queue();
  EXPECT_EQ(records.at(b).state, BackupItemState::tooLarge);
  EXPECT_EQ(records.at(a).state, BackupItemState::waiting);
  EXPECT_EQ(records.at(c).state, BackupItemState::waiting);

  // Without an index nothing is written.
  fault(kOpenRoute, {{"status", 413}, {"message", "object_too_large"}});
  const auto before = queue();
  EXPECT_FALSE(runNext());
  records = queue();
  EXPECT_EQ(records.at(a).state, BackupItemState::preparing);  // as preparation left it
  EXPECT_EQ(records.at(b), before.at(b));
}

class QuotaBatchRunTest : public BatchRunTest {
 protected:
  // Made for items of 1000 bytes: two take 2000 of the 2500, a third would make 3000.
  QJsonObject accountOptions() const override { return {{"quota_bytes", 2500}}; }
};

TEST_F(QuotaBatchRunTest, RoomForTwoOfFiveSendsTwoAndHoldsThreeUntilSpaceComesBack) {
  QStringList keys;
  for (int n = 1; n <= 5; ++n) keys << addFile(n, randomBytes(1000, quint32(n)));
  clearLog();
  EXPECT_TRUE(runNext());
  // The first open asks for more than the quota holds and is refused; the second is cut to the two
  // items that fit.
  EXPECT_EQ(requestsOf(kOpenRoute), 2);
  EXPECT_TRUE(engine->state().quotaFull);
  auto records = queue();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records.at(keys[i]).state,
              i < 2 ? BackupItemState::done : BackupItemState::budgetWait);
    EXPECT_EQ(records.at(keys[i]).reason,
              i < 2 ? std::nullopt : std::optional<QString>("quotaFull"));
  }

  // Planning after a head that shows free space lets them go again.
  await(uploader->refresh());
  // With 2000 of 2500 bytes used, less than one item's room is left, yet all three are released:
  // planning does not measure each item against the free space.
  await(engine->planQueue(settings));
  records = queue();
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(records.at(keys[i]).state, BackupItemState::waiting);
    EXPECT_EQ(records.at(keys[i]).reason, std::nullopt);
  }
  EXPECT_FALSE(engine->state().quotaFull);
}

TEST_F(QuotaBatchRunTest, NoRoomHoldsEveryItem) {
  struct Case {
    const char* name;
    qint64 size;
    bool fit;
  };
  // At 3000 bytes not even one item fits in 2500, so cutting leaves nothing to send. At 1000 bytes
  // two would fit, but with cutting off the refusal of all five stands.
  const std::vector<Case> cases = {{"nothing fits", 3000, true}, {"cutting is off", 1000, false}};
  quint32 seed = 1;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    await(backup::clearQueue(store));
    engine->setFitToQuota(c.fit);
    QStringList keys;
    for (int i = 0; i < 5; ++i) keys << addFile(++n, randomBytes(c.size, seed++));
    EXPECT_FALSE(runNext());
    EXPECT_TRUE(engine->state().quotaFull);
    const auto records = queue();
    for (const QString& key : keys) {
      EXPECT_EQ(records.at(key).state, BackupItemState::budgetWait);
      EXPECT_EQ(records.at(key).reason, "quotaFull");
    }
  }
}

}  // namespace
}  // namespace vellora::testing
