/*
 * Checks how backup queue records are written to the catalog database and read back, and how they
 * are copied and ordered in memory. The table tests go through the queue functions and look at the
 * same file over a second, raw connection, so the stored text is checked apart from the code that
 * reads it; a statement log shows how many statements a call runs. The crash test starts this
 * binary again as a child, kills it inside a transaction and opens the file it leaves. The child
 * case skips itself unless the parent has set its environment variable.
 */
#include "app/backup/queue/backup_queue.h"
#include "app/database/json_reader.h"
#include "app/database/storage_folders.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace vellora;
using namespace vellora::backup;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::StatementLog;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

class BackupQueueTest : public ::testing::Test {
 protected:
  // The temporary home stands first so that it exists before the database is built and is removed
  // after both connections are closed.
  TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  std::unique_ptr<RawSqlite> raw;

  void SetUp() override {
    // The database is opened before the raw connection is made, so the file and its tables are
    // already there.
    await(db.run([](database::Session& s) { s.ensureOpen(); }));
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
};

// The update time follows the priority, so items with different priorities differ in both:
// priority 42 gives 1700000000042. All other fields keep their defaults.
BackupQueueItem queueItem(const QString& id, qint64 priority) {
  BackupQueueItem item;
  item.assetId = id;
  item.priority = priority;
  item.updatedAt = 1'700'000'000'000 + priority;
  return item;
}

// Every value is chosen to be lost by a careless column: 9,000,000,000 bytes do not fit in 32
// bits, and the etags contain quotes that JSON has to escape. The numbers also agree with each
// other: two parts of 8,388,608 bytes make the 16,777,216 sent.
BackupQueueItem fullItem() {
  BackupQueueItem item = queueItem("f:0123", 42);
  item.kind = CloudMediaKind::live;
  item.state = BackupItemState::sending;
  item.contentId = QString(64, 'a');
  item.reason = "network";
  item.bytes = 9'000'000'000;
  item.bytesSent = 16'777'216;
  item.batchId = "batch-1";
  item.uploadId = "upload-1";
  item.partSize = 8'388'608;
  item.parts = {{1, "\"e1\""}, {2, "\"e2\""}};
  item.uploaded = {"t", "o", "s"};
  item.attempts = 3;
  item.nextTryAt = 1'700'000'060'000;
  return item;
}

TEST_F(BackupQueueTest, EveryFieldSurvivesTheTable) {
  EXPECT_TRUE(await(loadQueueItems(store)).empty());
  const BackupQueueItem full = fullItem();
  BackupQueueItem bare = queueItem("f:bare", 1);
  await(updateQueueItems(store, {full, bare}));
  EXPECT_EQ(await(loadQueueItems(store)), (std::vector<BackupQueueItem>{full, bare}));
  // The raw text shows what a round trip would hide: the uploaded set is written in sorted order,
  // although it was filled as t, o, s, and empty parts and an empty set become NULL, not an empty
  // list.
  EXPECT_EQ(raw->rows("SELECT kind, state, parts_json, uploaded_json FROM backup_queue_model "
                      "ORDER BY priority DESC"),
            QStringList(
                {R"(live|sending|[{"n":1,"etag":"\"e1\""},{"n":2,"etag":"\"e2\""}]|["o","s","t"])",
                 "photo|waiting|NULL|NULL"}));
}

TEST_F(BackupQueueTest, StoredRowsReadWithTheirFallbacks) {
  // The rows are written past the queue's own code, to hold values it would not write. An unknown
  // kind falls back to photo and an unknown state to failed; names are matched by case, so 'Done'
  // is unknown as well.
  raw->exec(R"(INSERT INTO backup_queue_model (asset_id, kind, state, priority, updated_at,
               parts_json, uploaded_json) VALUES
      ('a', 'movie', 'paused', 5, 1, '[{"n":2,"etag":"b"},{"n":"1","etag":"c"},7]', '["t",1,"o"]'),
      ('b', 'video', 'Done', 9, 1, '{}', '"o"'),
      ('c', 'live', 'budgetWait', 7, 1, NULL, NULL))");
  const std::vector<BackupQueueItem> items = await(loadQueueItems(store));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].assetId, "b");  // priority descending
  EXPECT_EQ(items[0].state, BackupItemState::failed);
  // Valid JSON of the wrong shape counts as empty: an object where a list of parts belongs, a bare
  // string where a list of names belongs.
  EXPECT_TRUE(items[0].parts.empty());
  EXPECT_TRUE(items[0].uploaded.isEmpty());
  EXPECT_EQ(items[1].assetId, "c");
  EXPECT_EQ(items[1].kind, CloudMediaKind::live);
  EXPECT_EQ(items[1].state, BackupItemState::budgetWait);
  EXPECT_EQ(items[2].kind, CloudMediaKind::photo);
  EXPECT_EQ(items[2].state, BackupItemState::failed);
  // Bad elements are dropped one by one and the rest is kept: the part whose number is text and
  // the bare 7 go, part 2 stays. The names lose the number 1 in the same way.
  EXPECT_EQ(items[2].parts, (std::vector<UploadedPart>{{2, "b"}}));
  EXPECT_EQ(items[2].uploaded, (QSet<QString>{"t", "o"}));

  // Broken JSON has no fallback. One such row fails the whole load, even though the other two can
  // be read.
  raw->exec("UPDATE backup_queue_model SET parts_json = '[{' WHERE asset_id = 'c'");
  EXPECT_THROW(await(loadQueueItems(store)), database::JsonFormatException);
}

TEST_F(BackupQueueTest, OneIdTwiceInOneCallKeepsTheSecond) {
  BackupQueueItem first = queueItem("f:1", 1);
  BackupQueueItem second = fullItem();
  second.assetId = "f:1";
  second.priority = 1;
  // Clearing the content id gives the second item an empty column of its own, besides the many
  // that the first item lacks.
  second.contentId.reset();
  await(updateQueueItems(store, {first, second}));
  EXPECT_EQ(await(loadQueueItems(store)), std::vector<BackupQueueItem>{second});
  // And back: every column is written, the absent ones as NULL.
  await(saveQueueItem(store, first));
  EXPECT_EQ(await(loadQueueItems(store)), std::vector<BackupQueueItem>{first});
}

TEST_F(BackupQueueTest, AnEmptyListOpensNoTransaction) {
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // The hook records the statements run on this database, so even a transaction with nothing in it
  // would show up.
  await(updateQueueItems(store, {}));
  await(deleteQueueItems(store, {}));
  EXPECT_TRUE(log.take().isEmpty());
}

// 1,201 ids make statements of 500, 500 and 1, hence three. The four items from 1201 to 1204 are
// not in the list and have to survive.
TEST_F(BackupQueueTest, DeletesInStatementsOfFiveHundred) {
  std::vector<BackupQueueItem> items;
  QStringList gone;
  for (int i = 0; i < 1'205; ++i) {
    items.push_back(queueItem(QStringLiteral("f:%1").arg(i), i));
    if (i < 1'201) gone << items.back().assetId;
  }
  await(updateQueueItems(store, items));
  // The log starts after the insert, so it holds the delete's statements and not those of the
  // set-up.
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  await(deleteQueueItems(store, gone));
  EXPECT_EQ(log.take().filter("DELETE FROM backup_queue_model").size(), 3);
  EXPECT_EQ(raw->rows("SELECT asset_id FROM backup_queue_model ORDER BY priority"),
            QStringList({"f:1201", "f:1202", "f:1203", "f:1204"}));
  await(clearQueue(store));
  EXPECT_TRUE(await(loadQueueItems(store)).empty());
}

TEST(BackupQueueItemTest, CopyWithReplacesAndClearsFields) {
  const BackupQueueItem item = fullItem();
  BackupQueueChanges changes;
  changes.state = BackupItemState::done;
  // Fields that may be empty are changed through a function: no function keeps the old value, and
  // one that returns nothing clears it. A plain optional could not tell these two apart. The parts
  // need no function, since an empty list already means none.
  changes.batchId = [] { return std::optional<QString>(); };
  changes.uploadId = [] { return std::optional<QString>(); };
  changes.partSize = [] { return std::optional<qint64>(); };
  changes.parts = std::vector<UploadedPart>{};
  changes.nextTryAt = [] { return std::optional<qint64>(7); };
  const BackupQueueItem next = item.copyWith(changes);
  EXPECT_EQ(next.state, BackupItemState::done);
  EXPECT_EQ(next.batchId, std::nullopt);
  EXPECT_EQ(next.uploadId, std::nullopt);
  EXPECT_EQ(next.partSize, std::nullopt);
  EXPECT_TRUE(next.parts.empty());
  EXPECT_EQ(next.nextTryAt, 7);
  EXPECT_EQ(next.contentId, item.contentId);
  EXPECT_EQ(next.priority, item.priority);
  // Without any changes the copy equals the original, so no field is lost on the way.
  EXPECT_EQ(item.copyWith({}), item);

  std::vector<BackupQueueItem> list = {queueItem("a", 1), queueItem("b", 9), queueItem("c", 5)};
  // The highest priority comes first: 9, 5, 1 gives b, c, a.
  std::sort(list.begin(), list.end(), compareQueuePriority);
  EXPECT_EQ(list[0].assetId, "b");
  EXPECT_EQ(list[2].assetId, "a");
  EXPECT_TRUE(isActiveQueueState(BackupItemState::budgetWait));
  EXPECT_FALSE(isActiveQueueState(BackupItemState::failed));
}

// The child's side of the crash test below: writes 10,000 records in one call and, when
// told to, freezes the database worker in the middle of the transaction.
constexpr char kChildStopAt[] = "VELLORA_QUEUE_CHILD_STOP_AT";

TEST(BackupQueueCrashChild, WritesTenThousandRecords) {
  // The parent sets the variable even for a run without a stop, as "0", so an empty value means an
  // ordinary test run.
  if (qEnvironmentVariableIsEmpty(kChildStopAt)) GTEST_SKIP() << "run by KilledMidWrite";
  const int stopAt = qEnvironmentVariableIntValue(kChildStopAt);
  // The sandbox the parent gave us outlives this process: the file stays for it to read.
  const QString folder = database::catalogDatabaseFolder();
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  // Opening happens before the hook is set, so the statements that create the tables do not count
  // towards the stop.
  await(db.run([](database::Session& s) { s.ensureOpen(); }));
  std::printf("file %s\n", qPrintable(folder + "/vellora.sqlite"));
  // Output to a pipe is buffered, and a killed process loses its buffer; each message is flushed
  // at once so that the parent can act on it.
  std::fflush(stdout);
  auto statements = std::make_shared<std::atomic<int>>(0);
  await(db.setTraceHook([statements, stopAt](const QString&) {
    // The count moves only when a stop is wanted. The hook then sleeps within the statement that
    // reached it, which keeps the transaction open until the parent kills the process.
    if (stopAt > 0 && ++*statements == stopAt) {
      std::printf("mid\n");
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }));
  std::vector<BackupQueueItem> items;
  for (int i = 0; i < 10'000; ++i) items.push_back(fullItem().copyWith({}));
  // The copies start with one id in common and would end up as a single row, so each gets its own.
  for (int i = 0; i < 10'000; ++i) items[i].assetId = QStringLiteral("f:%1").arg(i);
  await(updateQueueItems(store, std::move(items)));
  std::printf("written\n");
  std::fflush(stdout);
}

// An empty file name means that the child never got as far as opening its database.
struct ChildRun {
  QString file;
  bool sawMid = false;
  bool finished = false;
};

// A stop above 0 kills the child once it reports being in the middle; 0 lets it write everything
// and end by itself.
ChildRun runChild(int stopAt, const QString& sandbox) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildStopAt, QString::number(stopAt));
  env.insert("VELLORA_TEST_SANDBOX", sandbox);
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=BackupQueueCrashChild.WritesTenThousandRecords"});
  ChildRun run;
  QByteArray out;
  // Bounds against a hung child only; nothing here measures speed.
  while (child.waitForReadyRead(120'000)) {
    out += child.readAllStandardOutput();
    // All output so far is split again on each read, because a line can arrive in pieces. A path
    // cut short by one read is replaced by the full one after the next.
    for (const QByteArray& line : out.split('\n')) {
      if (line.startsWith("file ")) run.file = QString::fromUtf8(line.mid(5));
    }
    if (stopAt > 0 && out.contains("mid\n")) {
      run.sawMid = true;
      child.kill();  // SIGKILL
      break;
    }
    if (out.contains("written\n")) break;
  }
  // A killed child ends with a crash exit, so finished stays false for it; true needs a normal
  // exit with code 0.
  run.finished = child.waitForFinished(120'000) && child.exitStatus() == QProcess::NormalExit &&
                 child.exitCode() == 0;
  if (child.state() != QProcess::NotRunning) child.kill();
  return run;
}

TEST(BackupQueueCrashTest, KilledMidWriteLeavesAllOrNone) {
  QTemporaryDir dir;
  // The write takes one transaction for all 10,000 records, and statement 5,000 falls well inside
  // it. Rows already written by then must vanish, so the count below is 0 and not some thousands.
  const ChildRun killed = runChild(5'000, dir.filePath("killed"));
  ASSERT_TRUE(killed.sawMid);
  ASSERT_FALSE(killed.file.isEmpty());
  {
    RawSqlite raw(killed.file);
    EXPECT_EQ(raw.rows("SELECT count(*) FROM backup_queue_model"), QStringList{"0"});
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), QStringList{"ok"});
  }
  // The same write without a stop, in a sandbox of its own, shows that the 0 above comes from the
  // kill and not from a child that never writes.
  const ChildRun whole = runChild(0, dir.filePath("whole"));
  ASSERT_TRUE(whole.finished);
  RawSqlite raw(whole.file);
  EXPECT_EQ(raw.rows("SELECT count(*) FROM backup_queue_model"), QStringList{"10000"});
  EXPECT_EQ(raw.rows("PRAGMA integrity_check"), QStringList{"ok"});
}

}  // namespace
