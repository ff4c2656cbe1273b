/*
 * Checks the library index DAO against a real database in a temporary data home: folder sums,
 * deletions, departures, batched writes, the thumbnail work list and folder updates. Tests fill
 * the tables through the DAO, call the method in question, then look at the rows with plain SQL or
 * at the statements a trace hook logged. Where a write must be all or nothing, a trigger makes
 * SQLite refuse part of it, and the test looks for leftovers. The thumbnail list is walked with a
 * cursor taken from the last row of the previous batch.
 */
#include "app/database/library_index_dao.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::database;
using vellora::database::testing::imageRow;
using vellora::database::testing::StatementLog;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);

// takenOffset is in seconds from kT0 and decides the place in newest-first lists. Left at 0, it
// makes rows tie on taken_at.
LibraryItemRow item(const QString& id, const QString& root, const QString& relPath, qint64 size = 1,
                    qint64 takenOffset = 0) {
  LibraryItemRow row = imageRow(id, root, relPath, kT0, size);
  row.takenAt = kT0.addSecs(takenOffset);
  return row;
}

class LibraryIndexDaoTest : public ::testing::Test {
 protected:
  TempDataHome home;
  LibraryIndexDatabase db;
  LibraryIndexDao dao{db};

  void exec(const std::string& sql) {
    await(db.run([sql](Session& s) { return s.execute(sql); }));
  }
  // The condition is pasted into the SQL as it stands; the default 1 is true for any row, so ids()
  // lists the whole table.
  QStringList ids(const std::string& where = "1") {
    return await(db.run([where](Session& s) {
      QStringList out;
      for (const ResultRow r :
           s.select("SELECT id FROM library_item_model WHERE " + where + " ORDER BY id")) {
        out << r.read<QString>(u"id");
      }
      return out;
    }));
  }
  void addFolder(const QString& id, qint64 position, QDateTime added = kT0) {
    await(dao.insertFolder(LibraryFolderModelCompanion::insert(id, "/" + id, id, added, position)));
  }
};

TEST_F(LibraryIndexDaoTest, FolderSelectionsHoldExactlyTheirOwnItems) {
  // Sizes are powers of two, so a sum names the items it counted.
  await(dao.insertLibraryItems({
      item("f:01", "r1", "a_b/x.jpg", 1),
      item("f:02", "r1", "a_b/c/y.jpg", 2),
      item("f:03", "r1", "axb/x.jpg", 4),
      item("f:04", "r1", "a_bc/z.jpg", 8),
      item("f:05", "r1", "50%/p.jpg", 16),
      item("f:06", "r1", "50x/q.jpg", 32),
      item("f:07", "r1", "A_B/w.jpg", 64),
      item("f:08", "r1", "top.jpg", 128),
      item("f:09", "r2", "a_b/x.jpg", 256),
      item("f:10", "r1", "a\\b/v.jpg", 512),
  }));
  // A key is a folder id, optionally followed by a directory inside that folder. The paths are
  // picked to catch pattern matching: "r1/a_b" must give 1 + 2 = 3, without axb (4, "_" as a
  // wildcard), a_bc (8, a bare prefix) or A_B (64, ignoring case). "50%" and "a\b" do the same for
  // the percent sign and the escape character.
  struct Case {
    std::optional<QString> key;
    qint64 bytes;
  };
  // The ten sizes add up to 1023, which the null key must return; r1 is that sum without the 256
  // of r2, so 767.
  for (const Case& c :
       {Case{"r1/a_b", 1 + 2}, Case{"r1/a_b/c", 2}, Case{"r1/axb", 4}, Case{"r1/50%", 16},
        Case{"r1/A_B", 64}, Case{"r1/a\\b", 512}, Case{"r1", 1023 - 256}, Case{"r2/a_b", 256},
        Case{"r3", 0}, Case{std::nullopt, 1023}}) {
    EXPECT_EQ(await(dao.totalBytesFor(c.key)), c.bytes) << c.key.value_or("(all)").toStdString();
  }
  // Missing items count too.
  exec("UPDATE library_item_model SET missing_since = 5 WHERE id = 'f:01'");
  EXPECT_EQ(await(dao.totalBytesFor(QString("r1/a_b"))), 3);
}

TEST_F(LibraryIndexDaoTest, DeletingAFolderWithItsItemsIsAllOrNothing) {
  addFolder("r1", 0);
  addFolder("r2", 1);
  await(dao.insertLibraryItems(
      {item("f:2", "r1", "b.jpg"), item("f:1", "r1", "a.jpg"), item("f:3", "r2", "a.jpg")}));

  // The trigger refuses the folder row only. Deleting the items works by itself, so they survive
  // the failed call only if both deletions share a transaction.
  exec(
      "CREATE TRIGGER refuse BEFORE DELETE ON library_folder_model BEGIN SELECT RAISE(ABORT, "
      "'refused'); END");
  EXPECT_THROW(await(dao.deleteFolderWithItems("r1")), DatabaseException);
  EXPECT_EQ(ids(), QStringList({"f:1", "f:2", "f:3"}));

  exec("DROP TRIGGER refuse");
  QStringList removed = await(dao.deleteFolderWithItems("r1"));
  // The ids are sorted first because the test sets no order for the returned list.
  removed.sort();
  EXPECT_EQ(removed, QStringList({"f:1", "f:2"}));
  EXPECT_EQ(ids(), QStringList({"f:3"}));
  const auto folders = await(dao.queryAllFolders());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].id, "r2");
  EXPECT_EQ(await(dao.deleteFolderWithItems("unknown")), QStringList());
}

TEST_F(LibraryIndexDaoTest, ANewDepartureReplacesTheEarlierOneAndItsLink) {
  await(dao.recordDepartures({{"c1", 100}, {"c2", 50}}, kT0, {{"c1", "f:1"}}));
  // No link is given this time, so the f:1 recorded for c1 must become null instead of being kept.
  // c2 is not mentioned and keeps its row.
  await(dao.recordDepartures({{"c1", 200}}, kT0.addSecs(60)));
  const auto rows = await(db.run([](Session& s) {
    return s.selectRows<LibraryDepartureRow>(
        "SELECT * FROM library_departure_model ORDER BY content_id");
  }));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].contentId, "c1");
  EXPECT_EQ(rows[0].size, 200);
  EXPECT_EQ(rows[0].assetId, std::nullopt);
  EXPECT_EQ(rows[0].departedAt, kT0.addSecs(60));
  EXPECT_EQ(rows[1].assetId, std::nullopt);
}

TEST_F(LibraryIndexDaoTest, IdListsGoFiveHundredToAStatementInOneTransaction) {
  std::vector<LibraryItemRow> rows;
  QStringList all;
  // Ids are padded to four digits, f:0000 to f:1199, so text order equals number order. 1200 ids
  // need slices of 500, 500 and 200.
  for (int i = 0; i < 1200; ++i) {
    const QString id = QStringLiteral("f:%1").arg(i, 4, 10, QLatin1Char('0'));
    rows.push_back(item(id, "r1", id + ".jpg"));
    all << id;
  }
  await(dao.insertLibraryItems(rows));
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  await(dao.deleteLibraryItemsInTransaction(all));
  const QStringList statements = log.take();
  // BEGIN, three deletes and COMMIT. An assertion, since the lines below index into the list.
  ASSERT_EQ(statements.size(), 5);
  EXPECT_EQ(statements[0], "BEGIN IMMEDIATE");
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(statements[i].startsWith("DELETE FROM library_item_model WHERE id IN ("));
  EXPECT_EQ(statements[1].count(u'?'), 500);
  EXPECT_EQ(statements[2].count(u'?'), 500);
  EXPECT_EQ(statements[3].count(u'?'), 200);
  EXPECT_EQ(statements[4], "COMMIT TRANSACTION");
  EXPECT_EQ(ids(), QStringList());
}

TEST_F(LibraryIndexDaoTest, BatchesWriteAllOrNothing) {
  await(dao.insertLibraryItems({item("f:1", "r1", "a.jpg"), item("f:2", "r1", "b.jpg")}));
  exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON library_item_model WHEN NEW.thumb_state = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The change to f:1 is acceptable on its own, so finding no ready row afterwards shows that the
  // refusal of f:2 undid it.
  EXPECT_THROW(await(dao.setThumbStates({{"f:1", "ready"}, {"f:2", "bad"}})), DatabaseException);
  EXPECT_EQ(ids("thumb_state = 'ready'"), QStringList());

  // An id that no longer exists changes nothing and does not fail.
  await(dao.setThumbStates({{"f:1", "ready"}, {"gone", "ready"}}));
  EXPECT_EQ(ids("thumb_state = 'ready'"), QStringList({"f:1"}));
  await(dao.resetReadyThumbnails());
  EXPECT_EQ(ids("thumb_state = 'none'"), QStringList({"f:1", "f:2"}));
}

TEST_F(LibraryIndexDaoTest, ItemsWithoutThumbnailsAreTheWaitingPresentOnesNewestFirst) {
  auto ready = item("f:4", "r1", "d.jpg", 1, 50);
  ready.thumbState = "ready";
  auto unsupported = item("f:5", "r1", "e.jpg", 1, 50);
  unsupported.thumbState = "unsupported";
  auto missing = item("f:6", "r1", "f.jpg", 1, 50);
  missing.missingSince = kT0;
  // The rows to be left out would be easy to see: ready, unsupported and missing lie at offset 50,
  // between f:7 and f:3, and f:8 in the unrequested r3 is the newest and would come first.
  await(
      dao.insertLibraryItems({item("f:1", "r1", "a.jpg", 1, 10), item("f:2", "r1", "b.jpg", 1, 30),
                              item("f:3", "r1", "c.jpg", 1, 30), item("f:7", "r2", "g.jpg", 1, 90),
                              item("f:8", "r3", "h.jpg", 1, 99), ready, unsupported, missing}));
  auto idsOf = [](const std::vector<LibraryItemRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.id;
    return out;
  };
  // f:3 and f:2 share offset 30; such ties go by id, descending.
  EXPECT_EQ(idsOf(await(dao.itemsWithoutThumbnails({"r1", "r2"}, 10))),
            QStringList({"f:7", "f:3", "f:2", "f:1"}));
  EXPECT_EQ(idsOf(await(dao.itemsWithoutThumbnails({"r1"}, 2))), QStringList({"f:3", "f:2"}));

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // Without roots there is nothing to look for, so the call answers without a statement.
  EXPECT_TRUE(await(dao.itemsWithoutThumbnails({}, 10)).empty());
  EXPECT_EQ(log.take(), QStringList());
}

// A pass reads its batches on from the last row it got. Whatever the batch size, the batches
// together are the one ordered list (rows that share a taken_at value go by id across batch
// ends), and no batch has SQLite gather and sort a root.
TEST_F(LibraryIndexDaoTest, BatchesAfterTheLastRowAreTheWholeOrderedList) {
  std::vector<LibraryItemRow> rows;
  // 37 and 100 have no common factor, so the 40 ids are distinct but not in insertion order: 00,
  // 37, 74, 11 and so on. The offsets i % 5 put eight rows on each second, spread over both roots.
  for (int i = 0; i < 40; ++i) {
    // Five distinct seconds: long runs of ties.
    rows.push_back(item(QStringLiteral("f:%1").arg(i * 37 % 100, 2, 10, QLatin1Char('0')),
                        i % 3 == 0 ? "r2" : "r1", QStringLiteral("p%1.jpg").arg(i), 1, i % 5));
  }
  auto done = item("f:ready", "r1", "ready.jpg", 1, 2);
  done.thumbState = "ready";
  auto gone = item("f:missing", "r1", "missing.jpg", 1, 2);
  gone.missingSince = kT0;
  rows.push_back(done);
  rows.push_back(gone);
  rows.push_back(item("f:other", "r3", "other.jpg", 1, 2));
  await(dao.insertLibraryItems(rows));

  auto idsOf = [](const std::vector<LibraryItemRow>& batch) {
    QStringList out;
    for (const auto& r : batch) out << r.id;
    return out;
  };
  // The limit of 1000 is above the row count, so one unbroken query gives the list the walks are
  // compared with.
  const QStringList whole = idsOf(await(dao.itemsWithoutThumbnails({"r1", "r2"}, 1000)));
  ASSERT_EQ(whole.size(), 40);
  // 1 ends a batch at every row, 3 and 7 cut through the runs of eight ties, 40 fills one batch
  // exactly, and 200 leaves it short.
  for (const int size : {1, 3, 7, 40, 200}) {
    SCOPED_TRACE(size);
    QStringList walked;
    std::optional<ThumbnailCursor> after;
    StatementLog log;
    await(db.setTraceHook(log.hook()));
    for (;;) {
      const auto batch = await(dao.itemsWithoutThumbnails({"r1", "r2"}, size, after));
      // Only an empty batch ends the walk. With size 40 the first batch is full, and it takes a
      // second query to learn that nothing follows.
      if (batch.empty()) break;
      ASSERT_LE(int(batch.size()), size);
      walked += idsOf(batch);
      after = ThumbnailCursor::of(batch.back());
    }
    // The hook comes off before log goes out of scope, and before the EXPLAIN queries, whose text
    // would otherwise be logged as well.
    await(db.setTraceHook({}));
    EXPECT_EQ(walked, whole);

    for (const QString& sql : log.take()) {
      if (!sql.contains("thumb_state = 'none'")) continue;
      const QStringList plan = await(db.run([sql](Session& s) {
        QStringList details;
        for (const ResultRow r : s.select("EXPLAIN QUERY PLAN " + sql.toStdString())) {
          details << r.read<QString>(u"detail");
        }
        return details;
      }));
      // SQLite prints this text when it sorts for the whole ORDER BY. A sort of the trailing terms
      // alone, such as the id among equal taken_at values, is worded differently and passes.
      EXPECT_FALSE(plan.join('\n').contains("TEMP B-TREE FOR ORDER BY"))
          << plan.join('\n').toStdString();
    }
  }
}

// Rows that change between two batches: a row ahead of the walk that is done, missing or
// deleted does not come; a new row ahead of it comes once, in its place; a new row behind
// it is left to the next walk, which starts from the top.
TEST_F(LibraryIndexDaoTest, BatchesFollowRowsThatChangeBetweenThem) {
  await(dao.insertLibraryItems(
      {item("f:a", "r1", "a.jpg", 1, 90), item("f:b", "r1", "b.jpg", 1, 80),
       item("f:c", "r1", "c.jpg", 1, 80), item("f:d", "r1", "d.jpg", 1, 70),
       item("f:e", "r1", "e.jpg", 1, 60), item("f:f", "r1", "f.jpg", 1, 50),
       item("f:g", "r1", "g.jpg", 1, 40), item("f:h", "r1", "h.jpg", 1, 30)}));
  auto idsOf = [](const std::vector<LibraryItemRow>& batch) {
    QStringList out;
    for (const auto& r : batch) out << r.id;
    return out;
  };
  auto first = await(dao.itemsWithoutThumbnails({"r1"}, 3));
  QStringList walked = idsOf(first);
  // f:c and f:b tie at offset 80 and the higher id goes first, so the walk now stands at (80,
  // f:b).
  ASSERT_EQ(walked, QStringList({"f:a", "f:c", "f:b"}));

  await(dao.setThumbStates({{"f:e", "ready"}, {"f:a", "ready"}}));
  exec("UPDATE library_item_model SET missing_since = 1 WHERE id = 'f:f'");
  await(dao.deleteLibraryItemsInTransaction({"f:g"}));
  // Places relative to (80, f:b): x at 95 is behind the walk and y at 55 ahead. At 80 the id
  // decides: f:a0 is below f:b and still to come, f:bz is above it and already passed.
  await(dao.insertLibraryItems(
      {item("f:x", "r1", "x.jpg", 1, 95), item("f:y", "r1", "y.jpg", 1, 55),
       item("f:a0", "r1", "a0.jpg", 1, 80), item("f:bz", "r1", "bz.jpg", 1, 80)}));

  std::optional<ThumbnailCursor> after = ThumbnailCursor::of(first.back());
  for (;;) {
    const auto batch = await(dao.itemsWithoutThumbnails({"r1"}, 3, after));
    if (batch.empty()) break;
    walked += idsOf(batch);
    after = ThumbnailCursor::of(batch.back());
  }
  // After f:b come f:a0 at 80, f:d at 70, f:y at 55 and f:h at 30; f:e, f:f and f:g have dropped
  // out. f:a stays in the list because it was handed out before it became ready.
  EXPECT_EQ(walked, QStringList({"f:a", "f:c", "f:b", "f:a0", "f:d", "f:y", "f:h"}));
  // From the top, x at 95 leads, f:a is ready and so left out, and the ties at 80 begin with f:c
  // and f:bz.
  EXPECT_EQ(idsOf(await(dao.itemsWithoutThumbnails({"r1"}, 3))),
            QStringList({"f:x", "f:c", "f:bz"}));
}

TEST_F(LibraryIndexDaoTest, FoldersAreOrderedAndUpdatedFieldByField) {
  // Added in reverse of the expected order. Position decides first, which puts late at the end,
  // and the added time then separates the two folders at position 0.
  addFolder("late", 1, kT0);
  addFolder("second", 0, kT0.addSecs(10));
  addFolder("first", 0, kT0);
  EXPECT_THROW(addFolder("first", 5), DatabaseException);  // a plain insert
  QStringList order;
  for (const auto& f : await(dao.queryAllFolders())) order << f.id;
  EXPECT_EQ(order, QStringList({"first", "second", "late"}));

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // A companion without present fields has nothing to set, so no UPDATE is sent and the count is
  // 0.
  EXPECT_EQ(await(dao.updateFolder("first", {})), 0);
  EXPECT_EQ(log.take(), QStringList());

  LibraryFolderModelCompanion change;
  change.available = false;
  change.lastScanAt = std::optional<QDateTime>(kT0.addSecs(5));
  EXPECT_EQ(await(dao.updateFolder("unknown", change)), 0);
  EXPECT_EQ(await(dao.updateFolder("first", change)), 1);
  const auto folders = await(dao.queryAllFolders());
  EXPECT_FALSE(folders[0].available);
  EXPECT_EQ(folders[0].lastScanAt, kT0.addSecs(5));
  EXPECT_TRUE(folders[1].available);
}

TEST_F(LibraryIndexDaoTest, RestoredRowReplacesTheRowHoldingItsPath) {
  await(dao.insertLibraryItems({item("f:old", "r1", "a.jpg")}));
  // A plain insert fails on the unique (folder_id, rel_path) index although the id is new.
  // insertLibraryItems, given the same path, removes the row in the way instead.
  EXPECT_THROW(await(db.run([](Session& s) { return s.insertRow(item("f:new", "r1", "a.jpg")); })),
               DatabaseException);
  await(dao.insertLibraryItems({item("f:new", "r1", "a.jpg", 7)}));
  EXPECT_EQ(ids(), QStringList({"f:new"}));
  const auto restored = await(dao.queryLibraryItemById("f:new"));
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(*restored, item("f:new", "r1", "a.jpg", 7));
  EXPECT_EQ(await(dao.queryLibraryItemById("f:old")), std::nullopt);
}

}  // namespace
