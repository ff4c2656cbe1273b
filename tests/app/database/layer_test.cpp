/*
 * Checks the database layer beneath the DAOs: how rows and companions print, compare and turn into
 * column values, and how sessions, transactions, watchers and list slicing behave. The tests that
 * need a database share a fixture with its own temporary data home, opened before the test body
 * runs. Work is passed as lambdas to run or transaction and awaited before its result is examined.
 * Several tests also install a trace hook and read the logged statements, to pin down what reached
 * SQLite and in which order.
 */
#include "app/database/chunk_list.h"
#include "app/database/library_index_database.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <vector>

using namespace vellora::database;
using vellora::database::testing::imageRow;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::StatementLog;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

// In UTC this instant is 22:13:20, so the texts expected below hold only when the process runs at
// UTC-3.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000);  // 19:13:20 in São Paulo

LibraryFolderRow sampleFolder() {
  LibraryFolderRow row;
  row.id = "r1";
  row.path = "/photos";
  row.displayName = "photos";
  row.bookmark = QByteArray("\x01\x02", 2);
  row.enabled = true;
  row.inBackup = true;
  row.available = false;
  row.addedAt = kAdded;
  row.position = 3;
  return row;
}

LibraryItemRow sampleItem(const QString& id, const QString& relPath) {
  return imageRow(id, "r1", relPath, kAdded, 10);
}

class LayerTest : public ::testing::Test {
 protected:
  // Declared before db so that it is constructed first and destroyed last: the database must not
  // outlive its data home.
  TempDataHome home;
  LibraryIndexDatabase db;

  void SetUp() override {
    // Opening here keeps the opening work out of the statement logs, which the tests expect to be
    // empty or to begin with BEGIN IMMEDIATE.
    await(db.run([](Session& s) { s.ensureOpen(); }));
  }
  QStringList itemIds() {
    return await(db.run([](Session& s) {
      QStringList ids;
      for (const auto& row :
           s.selectRows<LibraryItemRow>("SELECT * FROM library_item_model ORDER BY id"))
        ids << row.id;
      return ids;
    }));
  }
};

TEST(RowValueTest, RowPrintsComparesHashesAndMapsItsColumns) {
  const LibraryFolderRow row = sampleFolder();
  EXPECT_EQ(row.toString(),
            "LibraryFolderRow(id: r1, path: /photos, displayName: photos, bookmark: [1, 2], "
            "enabled: true, "
            "inBackup: true, available: false, addedAt: 2023-11-14 19:13:20.000, lastScanAt: null, "
            "position: 3)");
  // JSON carries date-times in milliseconds, 1700000000000, while the column map further down has
  // the same instant in seconds, 1700000000. The unset date is written as an explicit null.
  EXPECT_EQ(
      row.toJson(),
      R"({"id":"r1","path":"/photos","displayName":"photos","bookmark":[1,2],"enabled":true,)"
      R"("inBackup":true,"available":false,"addedAt":1700000000000,"lastScanAt":null,"position":3})");

  // The column map leaves null fields out; booleans and date-times in their stored form.
  std::vector<std::pair<QString, DbValue>> expected = {{"id", "r1"},
                                                       {"path", "/photos"},
                                                       {"display_name", "photos"},
                                                       {"bookmark", QByteArray("\x01\x02", 2)},
                                                       {"enabled", 1},
                                                       {"in_backup", 1},
                                                       {"available", 0},
                                                       {"added_at", 1'700'000'000},
                                                       {"position", 3}};
  EXPECT_EQ(row.toColumns().named(LibraryFolderRow::table()), expected);

  // Equality: by content for bytes, by instant for date-times; the hash agrees.
  LibraryFolderRow same = row;
  // The same instant in another zone: its wall clock reads 22:13:20 instead of 19:13:20, and
  // neither equality nor the two hash functions may notice.
  same.addedAt = kAdded.toTimeZone(QTimeZone::utc());
  EXPECT_EQ(same, row);
  EXPECT_EQ(qHash(same), qHash(row));
  EXPECT_EQ(std::hash<LibraryFolderRow>()(same), std::hash<LibraryFolderRow>()(row));
  LibraryFolderRow other = row;
  other.bookmark = QByteArray("\x01\x03", 2);
  EXPECT_NE(other, row);
  other = row;
  other.lastScanAt = kAdded;
  EXPECT_NE(other, row);
}

TEST(RowValueTest, CompanionPrintsPresentAndAbsentFields) {
  LibraryDepartureModelCompanion companion;
  companion.contentId = QString("ab12");
  EXPECT_EQ(companion.toString(),
            "LibraryDepartureModelCompanion(contentId: Value(ab12), size: Value.absent(), assetId: "
            "Value.absent(), "
            "departedAt: Value.absent(), rowid: Value.absent())");

  // An explicit null is a present value; absent is not written at all.
  companion.assetId = std::optional<QString>();
  EXPECT_EQ(
      companion.toColumns().named(LibraryDepartureRow::table()),
      (std::vector<std::pair<QString, DbValue>>{{"content_id", "ab12"}, {"asset_id", DbValue()}}));
  EXPECT_NE(companion, LibraryDepartureModelCompanion());
  EXPECT_EQ(LibraryFolderModelCompanion::insert("r", "/p", "p", kAdded, 1),
            LibraryFolderModelCompanion::insert("r", "/p", "p", kAdded, 1));
}

// Position is the one required field left out. The other absent ones have a column default, allow
// null or, like rowid, are filled in by SQLite, so the message names position alone.
TEST_F(LayerTest, MissingRequiredFieldFailsBeforeAnyStatement) {
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  LibraryFolderModelCompanion companion;
  companion.id = QString("r1");
  companion.path = QString("/p");
  companion.displayName = QString("p");
  companion.addedAt = QDateTime::fromSecsSinceEpoch(0);
  try {
    await(db.run([companion](Session& s) { return s.insert(companion); }));
    // Reached only when nothing was thrown; EXPECT_THROW would check the type but not the message.
    ADD_FAILURE() << "the insert ran";
  } catch (const InvalidDataException& e) {
    EXPECT_EQ(
        e.message(),
        QString(
            "Sorry, LibraryFolderModelCompanion(id: Value(r1), path: Value(/p), displayName: "
            "Value(p), "
            "bookmark: Value.absent(), enabled: Value.absent(), inBackup: Value.absent(), "
            "available: Value.absent(), addedAt: Value(1969-12-31 21:00:00.000), lastScanAt: "
            "Value.absent(), "
            "position: Value.absent(), rowid: Value.absent()) cannot be used for that because: \n"
            "\u2022 position: This value was required, but isn't present\n"));
  }
  EXPECT_EQ(log.take(), QStringList());
}

TEST_F(LayerTest, InsertFormTakesDefaultsAndDateTimesComeBackAsWholeLocalSeconds) {
  // The column stores whole seconds, so the 750 ms are dropped, and 10:15:30 UTC comes back as
  // 07:15:30 local time.
  const QDateTime added = QDateTime(QDate(2024, 5, 6), QTime(10, 15, 30, 750), QTimeZone::utc());
  await(db.run([added](Session& s) {
    return s.insert(LibraryFolderModelCompanion::insert("r1", "/photos", "photos", added, 0));
  }));
  const auto rows = await(db.run([](Session& s) {
    return s.selectRows<LibraryFolderRow>("SELECT * FROM library_folder_model");
  }));
  ASSERT_EQ(rows.size(), 1u);
  // The insert form was not given these three flags; the true values come from the DEFAULT 1 of
  // their columns.
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_TRUE(rows[0].inBackup);
  EXPECT_TRUE(rows[0].available);
  EXPECT_EQ(rows[0].lastScanAt, std::nullopt);
  EXPECT_EQ(rows[0].bookmark, std::nullopt);
  EXPECT_EQ(rows[0].addedAt, QDateTime(QDate(2024, 5, 6), QTime(10, 15, 30), QTimeZone::utc()));
  EXPECT_EQ(rows[0].addedAt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(rows[0].addedAt.time(), QTime(7, 15, 30));
}

// Literals aliased to the column names take the place of a stored row, which the NOT NULL
// constraint would refuse. asset_id may be null, so it is the null size that makes the read fail.
TEST_F(LayerTest, NotNullColumnReadBackEmptyFailsTheRead) {
  EXPECT_THROW(await(db.run([](Session& s) {
                 return s.selectRows<LibraryDepartureRow>(
                     "SELECT 'x' AS content_id, NULL AS size, NULL AS asset_id, 0 AS departed_at");
               })),
               DatabaseException);
}

TEST_F(LayerTest, TransactionCommitsOrRollsBackAsOneAndWatchersSeeOnlyCommits) {
  auto watched = db.watch({"library_item_model"}, [](Session& s) {
    return s.selectValue("SELECT count(*) FROM library_item_model")->toInteger();
  });
  std::vector<qint64> counts;
  auto subscription = watched.results().listen([&](qint64 n) { counts.push_back(n); });
  // Waits for the initial result first. Otherwise it could arrive after the commit, and the number
  // of results expected below would be off by one.
  ASSERT_TRUE(spinUntil([&] { return counts.size() == 1; }));

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  await(db.transaction([](Session& s) {
    s.insertRow(sampleItem("f:1", "a.jpg"));
    s.insertRow(sampleItem("f:2", "b.jpg"));
  }));
  const QStringList committed = log.take();
  // (The watcher's own query may follow.)
  EXPECT_EQ(committed.value(0), "BEGIN IMMEDIATE");
  // The two inserts lie at 1 and 2. value() yields an empty string past the end, so a short log
  // fails the comparison instead of reading out of bounds.
  EXPECT_EQ(committed.value(3), "COMMIT TRANSACTION");
  ASSERT_TRUE(spinUntil([&] { return counts.size() == 2; }));
  EXPECT_EQ(counts.back(), 2);
  log.take();  // the watcher's query

  // The unique (folder_id, rel_path) index refuses the second row: the first goes too.
  EXPECT_THROW(await(db.transaction([](Session& s) {
                 // f:3 is valid and goes in first; f:4 has a new id but takes the path of f:1, so
                 // the failure comes after a write was already made.
                 s.insertRow(sampleItem("f:3", "c.jpg"));
                 s.insertRow(sampleItem("f:4", "a.jpg"));
               })),
               DatabaseException);
  const QStringList statements = log.take();
  EXPECT_EQ(statements.first(), "BEGIN IMMEDIATE");
  EXPECT_EQ(statements.last(), "ROLLBACK TRANSACTION");
  EXPECT_EQ(itemIds(), QStringList({"f:1", "f:2"}));
  // A result that must not come can't be waited for, so a wrong one is given some time to show up.
  vellora::testing::spin(50);
  EXPECT_EQ(counts.size(), 2u);
}

TEST_F(LayerTest, OperationsRunInTheOrderTheyWereIssued) {
  await(db.run([](Session& s) { s.execute("CREATE TABLE IF NOT EXISTS seq (n INTEGER)"); }));
  // The forty tasks are created before the first is awaited, so their order has to come from the
  // database, not from a caller that waits between inserts.
  std::vector<QCoro::Task<qint64>> tasks;
  for (int i = 0; i < 40; ++i) {
    tasks.push_back(
        db.run([i](Session& s) { return s.execute("INSERT INTO seq VALUES (?)", {i}); }));
  }
  for (auto& t : tasks) await(std::move(t));
  // SQLite gives plain inserts growing rowids, so rowid order is the order in which the statements
  // ran.
  RawSqlite raw(home.appData() + "/library.sqlite");
  QStringList expected;
  for (int i = 0; i < 40; ++i) expected << QString::number(i);
  EXPECT_EQ(raw.rows("SELECT n FROM seq ORDER BY rowid"), expected);
}

TEST(ChunkListTest, SlicesOfFiveHundred) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> slices;
  };
  // Length 0 gives no slice at all rather than one empty slice, 500 gives a single full one, and
  // 1001 splits into 500 + 500 + 1.
  for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{500, {500}}, Case{501, {500, 1}},
                        Case{1001, {500, 500, 1}}, Case{1200, {500, 500, 200}}}) {
    // The list holds 0 to length - 1 and expectedNext runs on across the slices, so a gap, a
    // repeat or a swap shows up even when the sizes are right.
    std::vector<int> list(c.length);
    for (std::size_t i = 0; i < c.length; ++i) list[i] = int(i);
    std::vector<std::size_t> sizes;
    int expectedNext = 0;
    for (auto slice : chunkList(list)) {
      sizes.push_back(slice.size());
      for (int v : slice) EXPECT_EQ(v, expectedNext++);
    }
    EXPECT_EQ(sizes, c.slices) << "length " << c.length;
  }
}

}  // namespace
