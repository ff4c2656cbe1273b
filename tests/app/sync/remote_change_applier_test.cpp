/*
 * Checks how a change from another device is weighed against the local version and then applied,
 * skipped or parked for later. The adapter is an in-memory double, while the store and outbox work
 * on a catalog database in a temporary data home; a separate raw SQLite connection reads the
 * tables, so rows are checked without going through the store. The later stamp wins, equal stamps
 * of the all-zero device are settled by comparing the values, and parked values are looked at
 * again only after the applier has been marked dirty.
 */
#include "app/sync/remote_change_applier.h"
#include "app/database/catalog_database.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <map>

using namespace vellora;
using namespace vellora::sync;
using database::CatalogDatabase;
using database::Session;
using database::testing::RawSqlite;
using database::testing::TempDataHome;
using vellora::testing::await;

namespace {

const QString kDeviceA(32, u'a');
const QString kDeviceB(32, u'b');
// Equal stamps with this node can stand for different values, unlike equal stamps of a real
// device, which mean the same version.
const QString kZeroDevice(32, u'0');

QString stamp(qint64 ms, int counter, const QString& node) {
  return QStringLiteral("%1-%2-%3")
      .arg(ms, 13, 10, QLatin1Char('0'))
      .arg(counter, 4, 16, QLatin1Char('0'))
      .arg(node);
}

kit::JsonObject value(const char* v) {
  return kit::JsonObject{{"v", v}};
}

// Records in memory, keeping the adapter promise; answers "waiting" for the uids in `waitOnce`
// the first time it is asked about them.
class RecordingAdapter final : public SyncAdapter {
 public:
  QString entity() const override { return QStringLiteral("settings"); }
  QCoro::Task<std::optional<LocalSyncRecord>> readRecord(QString uid) override {
    const auto it = records.find(uid);
    std::optional<LocalSyncRecord> found;
    if (it != records.end()) found = it->second;
    co_return found;
  }
  QCoro::Task<> applyRemote(QString uid, bool deleted, QString hlc,
                            std::optional<kit::JsonObject> payload) override {
    // Stamps are not compared here: whatever arrives overwrites the record. A wrong decision by
    // the applier therefore shows up both in this list and in the stored value.
    applied << uid + u' ' + hlc;
    records[uid] = LocalSyncRecord{hlc, deleted, payload};
    co_return;
  }
  QCoro::Task<QSet<QString>> localUids() override {
    QSet<QString> out;
    for (const auto& [uid, record] : records) out.insert(uid);
    co_return out;
  }
  QCoro::Task<ParkingState> parkingState(SyncChange change) override {
    // QSet::remove returns true only when the uid was present, so the question itself uses up the
    // waiting answer and a retry finds the change ready.
    co_return ParkingState{waitOnce.remove(change.uid), false};
  }
  QCoro::Task<QStringList> clearLocal() override { co_return QStringList{}; }
  QCoro::Task<> attach(SyncAdapterContext) override { co_return; }

  std::map<QString, LocalSyncRecord> records;
  QStringList applied;
  QSet<QString> waitOnce;
};

class RemoteChangeApplierTest : public ::testing::Test {
 protected:
  // Stands first so that the temporary data home exists before the database is built and outlives
  // it.
  TempDataHome home;
  CatalogDatabase db;
  SyncStore store{db};
  core::ManualClock wall;
  HybridLogicalClock clock{wall};
  // Shared with the config, so a test can plant records and read back what the applier wrote.
  std::shared_ptr<RecordingAdapter> adapter = std::make_shared<RecordingAdapter>();
  SyncEngineConfig config{{adapter}};
  RemoteChangeApplier applier{config, clock, store, wall};
  SyncOutbox outbox{store, wall};
  std::unique_ptr<RawSqlite> raw;

  void SetUp() override {
    clock.setNodeId(kDeviceA);
    // The tables must exist before the raw connection queries them, as some tests read sync_parked
    // when nothing was ever parked.
    await(store.ensureTablesOnce());
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
  ApplyOutcome apply(const QString& uid, const QString& hlc, std::optional<kit::JsonObject> payload,
                     const QString& entity = QStringLiteral("settings")) {
    // A missing payload is what marks a removal, so the deleted flag is derived from it and the
    // two cannot disagree.
    return await(applier.apply(
        SyncChange{entity, uid, hlc, !payload.has_value(), kSyncSchemaVersion, payload}));
  }
  QStringList parked() { return raw->rows("SELECT entity, uid, hlc, payload FROM sync_parked"); }
};

// Lies ahead of the manual clock's start, so receiving such a stamp moves the clock to exactly
// this millisecond.
constexpr qint64 kMs = 1'800'000'000'000;

TEST_F(RemoteChangeApplierTest, AnOlderChangeIsSkippedButTheClockStillReceivesIt) {
  adapter->records["theme"] = {stamp(kMs + 10, 0, kDeviceA), false, value("dark")};
  EXPECT_EQ(apply("theme", stamp(kMs, 7, kDeviceB), value("light")), ApplyOutcome::skippedOlder);
  EXPECT_TRUE(adapter->applied.isEmpty());
  // Millisecond and counter both come from the skipped change. The local record's kMs + 10 was put
  // straight into the adapter and never passed through the clock.
  EXPECT_EQ(clock.lastMs(), kMs);
  EXPECT_EQ(clock.counter(), 7);

  // The same real-device stamp twice: the second is the same version.
  EXPECT_EQ(apply("lang", stamp(kMs, 1, kDeviceB), value("pt")), ApplyOutcome::applied);
  EXPECT_EQ(apply("lang", stamp(kMs, 1, kDeviceB), value("en")), ApplyOutcome::skippedOlder);
  EXPECT_EQ(adapter->applied, QStringList{"lang " + stamp(kMs, 1, kDeviceB)});
}

TEST_F(RemoteChangeApplierTest, ARemovalWithoutLocalRecordIsParkedAsATombstone) {
  EXPECT_EQ(apply("gone", stamp(kMs, 0, kDeviceB), std::nullopt), ApplyOutcome::parked);
  EXPECT_EQ(parked(), QStringList{"settings|gone|" + stamp(kMs, 0, kDeviceB) + "|NULL"});
  // The parked removal now serves as the local version: a value from kMs - 1 loses to it, while
  // one from kMs + 1 wins and takes the parked row away.
  EXPECT_EQ(apply("gone", stamp(kMs - 1, 0, kDeviceB), value("x")), ApplyOutcome::skippedOlder);
  EXPECT_EQ(apply("gone", stamp(kMs + 1, 0, kDeviceB), value("y")), ApplyOutcome::applied);
  EXPECT_TRUE(parked().isEmpty());
  EXPECT_EQ(adapter->records["gone"].hlc, stamp(kMs + 1, 0, kDeviceB));
}

TEST_F(RemoteChangeApplierTest, ZeroDeviceTiesAreBrokenByTheValues) {
  const QString tie = stamp(kMs, 0, kZeroDevice);
  adapter->records["a"] = {tie, false, value("x")};
  EXPECT_EQ(apply("a", tie, std::nullopt), ApplyOutcome::applied);  // removal above live
  EXPECT_TRUE(adapter->records["a"].deleted);

  adapter->records["b"] = {tie, false, value("z")};
  EXPECT_EQ(apply("b", tie, value("m")), ApplyOutcome::tieKeptLocal);  // "z" sorts after "m"
  adapter->records["c"] = {tie, false, kit::JsonObject{{"w", 1}, {"v", "m"}}};
  // Only the order of the members differs, so both sides hold the same value. That gives
  // skippedOlder, whereas tieKeptLocal means that the local value won over a different one.
  EXPECT_EQ(apply("c", tie, kit::JsonObject{{"v", "m"}, {"w", 1}}), ApplyOutcome::skippedOlder);
  EXPECT_EQ(apply("b", tie, value("zz")), ApplyOutcome::applied);
  EXPECT_EQ(kit::encodeJson(*adapter->records["b"].payload), R"({"v":"zz"})");

  adapter->records["d"] = {tie, false, value("z")};
  EXPECT_EQ(apply("d", tie, value("a")), ApplyOutcome::tieKeptLocal);
  // The local value that won a tie gets a fresh stamp of this device and an outbox entry, so it
  // can go out under a stamp that is no longer tied. The uid without a record is passed over,
  // which is why the outbox holds "d" alone.
  await(restampTies(config, clock, outbox, {{"settings", "d"}, {"settings", "missing"}}));
  const LocalSyncRecord& restamped = adapter->records["d"];
  EXPECT_GT(restamped.hlc, tie);
  EXPECT_TRUE(restamped.hlc.endsWith(kDeviceA));
  EXPECT_EQ(kit::encodeJson(*restamped.payload), R"({"v":"z"})");
  EXPECT_EQ(raw->rows("SELECT entity, uid, batch_id FROM sync_outbox"),
            QStringList{"settings|d|NULL"});
}

TEST_F(RemoteChangeApplierTest, AChangeOfAnUnknownEntityStoresNothing) {
  // Tried both as a removal and as a value, because a removal without a local record would be
  // parked if the entity were known.
  EXPECT_EQ(apply("x", stamp(kMs, 0, kDeviceB), std::nullopt, "albums"),
            ApplyOutcome::skippedUnknownEntity);
  EXPECT_EQ(apply("y", stamp(kMs, 0, kDeviceB), value("v"), "albums"),
            ApplyOutcome::skippedUnknownEntity);
  EXPECT_TRUE(parked().isEmpty());
  EXPECT_TRUE(adapter->applied.isEmpty());
}

TEST_F(RemoteChangeApplierTest, RetryParkedRunsOnlyWhenDirtyAndDropsOutdatedValues) {
  adapter->waitOnce = {"w"};
  EXPECT_EQ(apply("w", stamp(kMs, 0, kDeviceB), value("later")), ApplyOutcome::parked);
  EXPECT_EQ(await(applier.retryParked()), 0);  // not dirty: nothing looked at
  EXPECT_EQ(parked().size(), 1);

  // Parking directly skips the comparison with the local record, so a value that is already
  // outdated can be set up for the retry.
  await(applier.park("settings", "old", stamp(kMs, 0, kDeviceB), value("stale")));
  adapter->records["old"] = {stamp(kMs + 5, 0, kDeviceA), false, value("fresh")};
  await(applier.park("settings", "tomb", stamp(kMs, 0, kDeviceB), std::nullopt));

  applier.markParkedDirty();
  // Only "w" counts. "old" is stamped 5 ms before the local record, so its row is dropped without
  // being applied.
  EXPECT_EQ(await(applier.retryParked()), 1);
  EXPECT_EQ(adapter->applied, QStringList{"w " + stamp(kMs, 0, kDeviceB)});
  EXPECT_EQ(kit::encodeJson(*adapter->records["old"].payload), R"({"v":"fresh"})");
  // The removal stays; it is never retried.
  EXPECT_EQ(parked(), QStringList{"settings|tomb|" + stamp(kMs, 0, kDeviceB) + "|NULL"});
  // A finished retry resets the flag, so the next call again looks at nothing until something
  // marks it dirty.
  EXPECT_FALSE(applier.parkedDirty());
}

}  // namespace
