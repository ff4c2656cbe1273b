/*
 * Runs the sync store against a real SQLite file and reads much of the outcome back through a
 * second, raw connection, so a wrong write cannot hide behind an equally wrong read. That
 * connection also drops tables and plants bad values to reach the store's error paths. An outbox
 * row starts out waiting with no batch, goes in flight through assignBatch, and leaves on
 * completeBatch unless it was enqueued again meanwhile; releaseBatch puts it back to waiting.
 */
#include "app/sync/sync_store.h"
#include "app/database/catalog_database.h"
#include "app/sync/sync_outbox.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <tuple>

using namespace vellora;
using namespace vellora::sync;
using namespace std::chrono_literals;
using database::CatalogDatabase;
using database::DatabaseException;
using database::Session;
using database::testing::RawSqlite;
using database::testing::StatementLog;
using database::testing::TempDataHome;
using vellora::testing::await;

namespace {

// Members are built in declaration order and destroyed in reverse. The database lives in the data
// home and the store is built on the database, so home, db and store have to stay in this order.
class SyncStoreTest : public ::testing::Test {
 protected:
  TempDataHome home;
  CatalogDatabase db;
  SyncStore store{db};
  std::unique_ptr<RawSqlite> raw;

  void SetUp() override {
    // Opens the catalog but leaves the store untouched, so the sync tables do not come into being
    // before a test makes its first store call.
    await(db.run([](Session& s) { s.ensureOpen(); }));
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
  // Columns are joined with '|' and a NULL is spelled out, so a waiting row reads
  // settings|theme|1700000000250|NULL|0. The ORDER BY makes the list independent of insertion
  // order.
  QStringList outboxRows() {
    return raw->rows(
        "SELECT entity, uid, enqueued_at, batch_id, changed_after_send FROM sync_outbox ORDER BY "
        "entity, uid");
  }
  QStringList meta() { return raw->rows("SELECT key, value FROM sync_meta ORDER BY key"); }
  QStringList parked() {
    return raw->rows("SELECT entity, uid, hlc, payload, parked_at FROM sync_parked ORDER BY uid");
  }
};

TEST_F(SyncStoreTest, FirstCallCreatesTheTablesInOrderOutsideTheCatalogSchema) {
  EXPECT_EQ(await(store.getMeta("cursor")), std::nullopt);
  EXPECT_TRUE(store.tablesEnsured());
  // SQLite keeps the statement text without IF NOT EXISTS, so it is missing here although the
  // store sends it. Ordering by rowid gives the order of creation, and the type filter leaves out
  // the automatic primary key indexes.
  const QStringList sql = raw->rows(
      "SELECT sql FROM sqlite_master WHERE name LIKE 'sync_%' AND type = 'table' ORDER BY rowid");
  EXPECT_EQ(sql, (QStringList{
                     "CREATE TABLE sync_outbox (entity TEXT NOT NULL, uid TEXT NOT NULL, "
                     "enqueued_at INTEGER NOT NULL, batch_id TEXT NULL, changed_after_send "
                     "INTEGER NOT NULL DEFAULT 0 CHECK (changed_after_send IN (0, 1)), PRIMARY "
                     "KEY (entity, uid))",
                     "CREATE TABLE sync_meta (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY "
                     "(key))",
                     "CREATE TABLE sync_parked (entity TEXT NOT NULL, uid TEXT NOT NULL, hlc TEXT "
                     "NOT NULL, payload TEXT NULL, parked_at INTEGER NOT NULL, PRIMARY KEY "
                     "(entity, uid))"}));

  await(store.setMeta("cursor", QStringLiteral("12")));
  EXPECT_EQ(await(store.getMeta("cursor")), QStringLiteral("12"));
  await(store.setMeta("cursor", std::optional<QString>()));
  EXPECT_EQ(await(store.getMeta("cursor")), std::nullopt);
}

TEST_F(SyncStoreTest, TablesDroppedBehindItsBackAreRecreatedAndTheCallRetriedOnce) {
  await(store.setMeta("hlc_device", QString(32, u'a')));
  // The store still believes its tables exist, so the next call runs straight into a missing
  // sync_meta.
  raw->exec("DROP TABLE sync_meta; DROP TABLE sync_outbox;");

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  await(store.setMeta("cursor", QStringLiteral("3")));
  const QStringList statements = log.take();
  // ... the failed attempt, the three CREATE TABLE statements, the second attempt.
  ASSERT_GE(statements.size(), 4) << statements.join("\n").toStdString();
  // Counted from the end, so the check does not depend on how many entries the failed attempt
  // leaves in the log.
  const QStringList lastFour = statements.mid(statements.size() - 4);
  EXPECT_TRUE(lastFour[0].startsWith("CREATE TABLE IF NOT EXISTS sync_outbox"));
  EXPECT_TRUE(lastFour[1].startsWith("CREATE TABLE IF NOT EXISTS sync_meta"));
  EXPECT_TRUE(lastFour[2].startsWith("CREATE TABLE IF NOT EXISTS sync_parked"));
  EXPECT_TRUE(lastFour[3].startsWith("INSERT INTO sync_meta")) << lastFour[3].toStdString();
  // hlc_device went with the dropped table: recreating brings back the structure, not the rows.
  EXPECT_EQ(meta(), QStringList{"cursor|3"});

  // The outbox was recreated too.
  await(store.upsertOutbox("settings", "theme", 5));
  EXPECT_EQ(await(store.outboxCount()), 1);
}

TEST_F(SyncStoreTest, AnotherFailurePassesUntouchedWithoutRecreating) {
  await(store.ensureTablesOnce());
  // Swaps in a table that refuses the value 'bad', so the write below fails for a reason other
  // than a missing table.
  raw->exec(
      "DROP TABLE sync_meta; CREATE TABLE sync_meta (key TEXT NOT NULL, value TEXT NOT NULL "
      "CHECK (value <> 'bad'), PRIMARY KEY (key));");
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  EXPECT_THROW(await(store.setMeta("cursor", QStringLiteral("bad"))), DatabaseException);
  const QStringList statements = log.take();
  // A single statement means no CREATE TABLE and no second attempt.
  EXPECT_EQ(statements.size(), 1) << statements.join("\n").toStdString();
  EXPECT_TRUE(store.tablesEnsured());
}

TEST_F(SyncStoreTest, EnqueueingRefreshesAWaitingRowAndMarksOneInFlight) {
  core::ManualClock clock;
  SyncOutbox outbox(store, clock);
  int announced = 0;
  auto subscription = outbox.changes().listen([&](const std::monostate&) { ++announced; });

  await(outbox.enqueue("settings", "theme"));
  clock.advanceMs(250);
  await(outbox.enqueue("settings", "theme"));
  // The second enqueue updates the row in place, as (entity, uid) is the primary key: one row at
  // 1700000000000 + 250 ms, yet listeners hear of both calls.
  EXPECT_EQ(outboxRows(), QStringList{"settings|theme|1700000000250|NULL|0"});
  EXPECT_EQ(announced, 2);

  const QString batch(32, u'b');
  await(store.assignBatch(batch, {{"settings", "theme", std::nullopt}}));
  clock.advanceMs(250);
  await(outbox.enqueue("settings", "theme"));
  // A row in flight keeps its batch but takes the new time, and the last column turns to 1 because
  // the content changed after it was sent.
  EXPECT_EQ(outboxRows(), QStringList{"settings|theme|1700000000500|" + batch + "|1"});

  await(store.completeBatch(batch));
  // Completion deletes batch rows whose flag is 0. This one carries 1, so it stays, loses batch
  // and flag, and waits to be sent again.
  EXPECT_EQ(outboxRows(), QStringList{"settings|theme|1700000000500|NULL|0"});

  outbox.close();
  await(outbox.enqueue("settings", "lang"));
  EXPECT_EQ(announced, 3);  // stored, but no announcement once closed
  EXPECT_EQ(await(store.outboxCount()), 2);
}

// The five steps of a row's life, each step through a fresh store on the same file.
TEST_F(SyncStoreTest, OutboxLifeCycleAcrossReopening) {
  // The await finishes the action while reopened and fresh are still alive. Nothing but the file
  // carries state between steps, so a store that kept batches in memory would fail here.
  const auto step = [&](auto action) {
    CatalogDatabase reopened;
    SyncStore fresh(reopened);
    await(action(fresh));
  };
  const QString batch(32, u'c');
  step([](SyncStore& s) { return s.upsertOutboxMany("settings", {"a", "b", "c"}, 100); });
  step([&](SyncStore& s) {
    return s.assignBatch(batch, {{"settings", "a", {}}, {"settings", "b", {}}});
  });
  EXPECT_EQ(outboxRows(), (QStringList{"settings|a|100|" + batch + "|0",
                                       "settings|b|100|" + batch + "|0", "settings|c|100|NULL|0"}));
  step([](SyncStore& s) { return s.upsertOutbox("settings", "b", 200); });  // changed after send
  // a was not touched after the send and is deleted; b was, so it waits again with time 200. c
  // never belonged to the batch and is left alone.
  step([&](SyncStore& s) { return s.completeBatch(batch); });
  EXPECT_EQ(outboxRows(), (QStringList{"settings|b|200|NULL|0", "settings|c|100|NULL|0"}));

  step([&](SyncStore& s) { return s.assignBatch(batch, {{"settings", "b", {}}}); });
  // b has flag 0 here, which completion would delete; release keeps the row and clears its batch.
  step([&](SyncStore& s) { return s.releaseBatch(batch); });
  EXPECT_EQ(outboxRows(), (QStringList{"settings|b|200|NULL|0", "settings|c|100|NULL|0"}));

  step([](SyncStore& s) { return s.deleteOutboxEntry("settings", "c"); });
  EXPECT_EQ(outboxRows(), QStringList{"settings|b|200|NULL|0"});
}

TEST_F(SyncStoreTest, NextBatchIsTheInFlightBatchOfTheOldestRowElseTheWaitingRows) {
  core::ManualClock clock;
  SyncOutbox outbox(store, clock);
  EXPECT_EQ(await(outbox.nextBatch()), OutboxBatch{});
  EXPECT_TRUE(await(store.inFlightBatch()).empty());

  await(store.upsertOutbox("settings", "late", 300));
  await(store.upsertOutbox("settings", "old", 100));
  await(store.upsertOutbox("settings", "mid", 200));
  await(store.upsertOutbox("settings", "free", 50));
  const QString first(32, u'1'), second(32, u'2');
  // The newer batch is assigned first, and free (50) is older than the batched rows but only
  // waiting. Neither may decide: the oldest row in flight is old (100), so its batch is next, with
  // old before mid (200) by time.
  await(store.assignBatch(second, {{"settings", "late", {}}}));
  await(store.assignBatch(first, {{"settings", "mid", {}}, {"settings", "old", {}}}));

  const OutboxBatch next = await(outbox.nextBatch());
  EXPECT_EQ(next.batchId, first);
  EXPECT_EQ(next.entries,
            (std::vector<OutboxEntry>{{"settings", "old", first}, {"settings", "mid", first}}));

  await(store.completeBatch(first));
  await(store.releaseBatch(second));
  // Completing first deleted old and mid, and releasing second made late wait again. With nothing
  // in flight, the waiting rows come back without a batch id, free (50) before late (300).
  EXPECT_EQ(await(outbox.nextBatch()),
            (OutboxBatch{std::nullopt, {{"settings", "free", {}}, {"settings", "late", {}}}}));
  EXPECT_EQ(await(store.outboxUids("settings")), (QSet<QString>{"free", "late"}));
}

TEST_F(SyncStoreTest, PendingEntriesGivesTheOldestByTimeThenEntityThenUid) {
  std::vector<std::tuple<qint64, QString, QString>> rows;
  // 7 and 50 share no factor, so the times cover all 50 values from 1000 to 1049, with 12 rows
  // each. i = 0 and i = 50 both give time 1000, with uids u599 and u549, so ties are common and
  // the uids arrive in falling order.
  for (int i = 0; i < 600; ++i) {
    const QString entity = i % 2 ? QStringLiteral("b") : QStringLiteral("a");
    const QString uid = QStringLiteral("u%1").arg(599 - i, 3, 10, QLatin1Char('0'));
    const qint64 at = 1000 + (i * 7) % 50;
    rows.emplace_back(at, entity, uid);
  }
  std::map<std::pair<qint64, QString>, QStringList> byTimeAndEntity;
  for (const auto& [at, entity, uid] : rows) byTimeAndEntity[{at, entity}] << uid;
  for (const auto& [key, uids] : byTimeAndEntity)
    await(store.upsertOutboxMany(key.second, uids, key.first));
  std::sort(rows.begin(), rows.end());
  std::vector<OutboxEntry> expected;
  // nextBatch hands out at most 500 of the 600 rows. The first 41 times fill 492 places, so the
  // last 8 come from the 12 rows at time 1041, and uid order decides which of them get in.
  for (int i = 0; i < 500; ++i)
    expected.push_back({std::get<1>(rows[i]), std::get<2>(rows[i]), std::nullopt});

  SyncOutbox outbox(store, core::RealClock::instance());
  const OutboxBatch batch = await(outbox.nextBatch());
  EXPECT_FALSE(batch.batchId.has_value());
  EXPECT_EQ(batch.entries, expected);
  EXPECT_EQ(await(store.outboxCount()), 600);
}

TEST_F(SyncStoreTest, DeleteMetaExceptKeepsExactlyTheGivenKeys) {
  struct Case {
    QStringList kept;
    QStringList left;
  };
  // An empty list has to clear the whole table. A kept key without a row, such as absent, is
  // ignored and not created.
  const Case cases[] = {
      {{}, {}},
      {{"hlc_last", "hlc_device", "absent"}, {"hlc_device|d", "hlc_last|l"}},
  };
  for (const Case& c : cases) {
    for (const char* key : {"cursor", "hlc_device", "hlc_last", "owner_user_id"})
      await(store.setMeta(key, QStringLiteral("v")));
    await(store.setMeta("hlc_device", QStringLiteral("d")));
    await(store.setMeta("hlc_last", QStringLiteral("l")));
    await(store.deleteMetaExcept(c.kept));
    EXPECT_EQ(meta(), c.left) << c.kept.join(",").toStdString();
  }
}

TEST_F(SyncStoreTest, ParkedRecordsRoundTripAndTheirReadsCheckThePayload) {
  await(store.upsertParked("settings", "b", "h2", kit::JsonObject{{"v", 2}, {"a", "x"}}, 20));
  await(store.upsertParked("settings", "a", "h1", std::nullopt, 10));
  await(store.upsertParked("settings", "c", "h3", kit::JsonObject{{"v", 3}}, 5));
  await(store.upsertParked("settings", "c", "h4", kit::JsonObject{{"v", 4}}, 30));  // replaces

  const auto tombstone = await(store.getParked("settings", "a"));
  ASSERT_TRUE(tombstone.has_value());
  EXPECT_EQ(tombstone->toString(), QString::fromUtf8("ParkedRecord(settings:a lápide)"));
  EXPECT_EQ(await(store.getParked("settings", "zz")), std::nullopt);

  const auto live = await(store.parkedWithPayload());
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].uid, "b");
  // The keys keep the order they were given in, v before a; storing a payload does not sort them.
  EXPECT_EQ(kit::encodeJson(*live[0].payload), R"({"v":2,"a":"x"})");
  EXPECT_EQ(live[1].hlc, "h4");
  EXPECT_EQ(live[1].parkedAt, 30);
  EXPECT_EQ(live[1].toString(), "ParkedRecord(settings:c vivo)");

  EXPECT_EQ(await(store.deleteParkedExcept({{"settings", {"b", "other"}}})), 2);
  EXPECT_EQ(parked(), QStringList{R"(settings|b|h2|{"v":2,"a":"x"}|20)"});

  // Well-formed JSON is not enough: a payload has to be an object.
  raw->exec("UPDATE sync_parked SET payload = '[1, 2]'");
  EXPECT_THROW(await(store.getParked("settings", "b")), DatabaseException);
  raw->exec("UPDATE sync_parked SET payload = '{\"v\":'");
  EXPECT_THROW(await(store.parkedWithPayload()), DatabaseException);
}

TEST_F(SyncStoreTest, AnOutboxRowWithATextTimeFailsTheRead) {
  await(store.upsertOutbox("settings", "a", 1));
  // An INTEGER column of an ordinary SQLite table keeps text it cannot convert, so 'soon' really
  // is stored, and the read has to fail instead of turning it into a number.
  raw->exec("UPDATE sync_outbox SET enqueued_at = 'soon'");
  EXPECT_THROW(await(store.pendingEntries(500)), DatabaseException);
}

TEST_F(SyncStoreTest, PurgeParkedBeforeDeletesOnlyWhenSomethingIsOlder) {
  await(store.upsertParked("settings", "a", "h1", std::nullopt, 100));
  await(store.upsertParked("settings", "b", "h2", std::nullopt, 200));

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // The limit is exclusive: a row parked at exactly 100 is not older than 100. With nothing to
  // remove, no DELETE is sent.
  EXPECT_EQ(await(store.purgeParkedBefore(100)), 0);
  const QStringList none = log.take();
  EXPECT_FALSE(none.join("\n").contains("DELETE")) << none.join("\n").toStdString();

  EXPECT_EQ(await(store.purgeParkedBefore(150)), 1);
  EXPECT_TRUE(log.take().join("\n").contains("DELETE FROM sync_parked WHERE parked_at < ?"));
  EXPECT_EQ(parked(), QStringList{"settings|b|h2|NULL|200"});
  await(store.clearParked());
  EXPECT_TRUE(parked().isEmpty());
}

TEST_F(SyncStoreTest, ATransactionCommitsAllOrNothingAndHoldsOtherClientsBack) {
  await(store.ensureTablesOnce());
  CatalogDatabase otherClient;
  // Declared out here because the read starts inside the transaction and is awaited after it.
  std::optional<QCoro::Task<qint64>> otherRead;

  const int answer = await(store.transaction([&]() -> QCoro::Task<int> {
    auto write = store.setMeta("cursor", QStringLiteral("7"));
    co_await write;
    // Another client of the catalog asks while the transaction is open...
    otherRead.emplace(otherClient.run([](Session& s) {
      return s
          .selectValue(
              "SELECT (SELECT count(*) FROM sync_meta) + (SELECT count(*) FROM sync_outbox)")
          ->toInteger();
    }));
    co_await QCoro::sleepFor(20ms);  // an adapter call of the page
    // The pause let the event loop run for 20 ms, time enough for the read to finish if the open
    // transaction did not hold it back.
    EXPECT_FALSE(otherRead->isReady());
    auto nested = store.transaction([&]() -> QCoro::Task<> {
      auto enqueue = store.upsertOutbox("settings", "theme", 9);
      co_await enqueue;
    });
    co_await nested;
    co_return 42;
  }));
  EXPECT_EQ(answer, 42);
  // ...and is answered after the commit, seeing both writes of the unit.
  EXPECT_EQ(await(std::move(*otherRead)), 2);
  EXPECT_EQ(meta(), QStringList{"cursor|7"});
  EXPECT_EQ(await(store.outboxCount()), 1);

  // The failure comes after two finished writes and a pause, so both have to be undone: the cursor
  // stays at 7 instead of 8, and the cleared outbox row is there again. The exception reaches the
  // caller with its own type.
  EXPECT_THROW(await(store.transaction([&]() -> QCoro::Task<> {
                 auto write = store.setMeta("cursor", QStringLiteral("8"));
                 co_await write;
                 auto clear = store.clearOutbox();
                 co_await clear;
                 co_await QCoro::sleepFor(5ms);
                 throw std::runtime_error("adapter failed");
               })),
               std::runtime_error);
  EXPECT_EQ(meta(), QStringList{"cursor|7"});
  EXPECT_EQ(await(store.outboxCount()), 1);
}

TEST_F(SyncStoreTest, TheClockPersistsThroughTheMetaTable) {
  await(store.ensureTablesOnce());
  core::ManualClock wall;
  HybridLogicalClock clock(wall);
  ClockPersistence persistence(clock, store);
  // The wall clock stands still, so both readings share 1700000000000 and the second one is told
  // apart by its counter, 1.
  clock.now();
  clock.now();
  // now() does not wait for the database, so the table is polled until both rows have arrived.
  vellora::testing::spinUntil([&] { return meta().size() == 2; });
  EXPECT_EQ(meta(), (QStringList{"hlc_last|1700000000000-1", "hlc_offset_ms|0"}));
}

}  // namespace
