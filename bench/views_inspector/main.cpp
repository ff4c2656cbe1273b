// Select All on a library of 1,000,000 items: the inspector's two size sums (the section's,
// and the selection's by id, 500 ids to a query) next to one SUM over the table through the
// sqlite3 C API, each timed on the database worker, with the longest stretch of the UI thread
// while they run.
//
// Usage: views_inspector_bench [total-items]

#include "app/database/library_index_dao.h"
#include "app/views/inspector/inspector_library.h"
#include "bench/support/bench_support.h"
#include "tests/support/ui_stall_probe.h"

#include <QElapsedTimer>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace vellora;

namespace {

using vellora::bench::await;

// Fills the table through a separate connection, one prepared statement run once per row. It
// creates no table, so the schema must already be in the file at `path`. Ids run from f:0 to
// f:(total - 1), the same strings main puts in the selection.
void populate(const QString& path, int total) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, taken_at, kind, "
      "probe_state, thumb_state, first_seen_at) VALUES (?, 'r1', ?, ?, 0, 0, 'image', 'done', "
      "'none', 0)",
      -1, &insert, nullptr);
  // One transaction around all the inserts; without it SQLite would commit each row on its own,
  // which takes far longer for a million rows.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < total; ++i) {
    const QByteArray id = "f:" + QByteArray::number(i);
    const QByteArray rel = "2024/IMG_" + QByteArray::number(i) + ".JPG";
    // SQLITE_TRANSIENT has SQLite copy the text: the byte arrays die at the end of each pass,
    // while the statement keeps its bindings through the reset.
    sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    // Sizes cycle through 1000 to 1006, so the total is easy to check: 10 items give 10,000 + 21 +
    // 3 = 10,024 bytes.
    sqlite3_bind_int64(insert, 3, 1000 + i % 7);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  // The statement goes before the connection, since sqlite3_close refuses to close while one is
  // outstanding.
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// The inspector's library reads without the locator (only the sums run here), over the same
// sums as the app's.
class SumsOnly final : public views::InspectorLibrary {
 public:
  // Keeps only a reference, so the database must outlive this object.
  explicit SumsOnly(database::LibraryIndexDatabase& db) : db_(db) {}
  QCoro::Task<std::optional<views::LibraryItemInfo>> loadItemInfo(QString) override {
    co_return std::nullopt;
  }
  QCoro::Task<qint64> sizeOfKeys(QSet<QString> keys) override {
    // The set moves into the job, which then owns the keys it reads on the worker.
    auto summing = db_.run([keys = std::move(keys)](database::Session& s) {
      return views::sumLocalKeyBytes(s, keys);
    });
    co_return co_await std::move(summing);
  }
  QCoro::Task<qint64> sectionSize(std::optional<QString> scope) override {
    // The dao lives in the coroutine frame, so it stays valid until the awaited sum is done.
    database::LibraryIndexDao dao(db_);
    auto summing = dao.totalBytesFor(std::move(scope));
    co_return co_await std::move(summing);
  }

 private:
  database::LibraryIndexDatabase& db_;
};

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::BenchApp app(argc, argv);
  // At least 10 items; an argument that is not a number parses as 0 and also gives 10.
  const int total = argc > 1 ? std::max(10, atoi(argv[1])) : 1'000'000;

  database::LibraryIndexDatabase db;
  database::LibraryIndexDao dao(db);
  await(dao.sumLibraryItemBytes());  // creates the file
  const QString path = vellora::bench::BenchApp::dataFolder() + "/library.sqlite";
  populate(path, total);
  QSet<QString> selected;
  selected.reserve(total);
  for (int i = 0; i < total; ++i) selected.insert(u"f:"_qs + QString::number(i));

  SumsOnly library(db);
  await(library.sectionSize(std::nullopt));  // warm the page cache
  // The probe starts after the warm-up and stops before the raw query, which runs on this thread
  // and would otherwise count as a stall.
  vellora::testing::UiStallProbe probe;
  QElapsedTimer timer;
  timer.start();
  const qint64 section = await(library.sectionSize(std::nullopt));
  const double sectionMs = timer.nsecsElapsed() / 1e6;
  timer.restart();
  const qint64 selection = await(views::selectionBytes(library, nullptr, selected));
  const double selectionMs = timer.nsecsElapsed() / 1e6;
  probe.stop();

  sqlite3* raw = nullptr;
  sqlite3_open(path.toUtf8().constData(), &raw);
  sqlite3_stmt* stmt = nullptr;
  // Restarted after the open, so the figure covers preparing, stepping and finalizing but not
  // connecting.
  timer.restart();
  sqlite3_prepare_v2(raw, "SELECT SUM(size) FROM library_item_model", -1, &stmt, nullptr);
  qint64 one = 0;
  if (sqlite3_step(stmt) == SQLITE_ROW) one = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  const double oneMs = timer.nsecsElapsed() / 1e6;
  sqlite3_close(raw);

  std::printf("items: %d\n", total);
  std::printf("section sum (whole library):    %8.1f ms, %lld bytes\n", sectionMs,
              static_cast<long long>(section));
  std::printf("selection sum (%d ids by 500):  %8.1f ms, %lld bytes\n", total, selectionMs,
              static_cast<long long>(selection));
  std::printf("one SUM over the table (C API): %8.1f ms, %lld bytes\n", oneMs,
              static_cast<long long>(one));
  std::printf("both sums: %.1f ms (target < 3000 ms)\n", sectionMs + selectionMs);
  std::printf("longest UI-thread stretch: %.1f ms (wall %.1f ms; target < 16 ms)\n",
              probe.longestStallMs(), probe.longestWallStallMs());
  return 0;
}
