// Inserts 100,000 library item rows in transactions of 500 through the database layer, and
// the same rows through a bare prepared-statement loop on the same file, and prints both
// times and their ratio (target: the layer takes at most 1.3 times the bare loop).
//
// Usage: database_insert_bench [rows]

#include "app/database/library_index_database.h"
#include "bench/support/bench_support.h"
#include "bench/support/raw_sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vellora::database;

namespace {

using vellora::bench::await;
using vellora::bench::bindOptional;
using vellora::bench::bindText;

// Used by both loops, so they pay for the same number of commits: 200 for 100,000 rows.
constexpr int kBatch = 500;

// Derives each row from its index, so runs are repeatable. The duration, the pair path and the
// missing-since time are left unset.
std::vector<LibraryItemRow> makeRows(int count) {
  std::vector<LibraryItemRow> rows;
  rows.reserve(std::size_t(count));
  const QDateTime base = QDateTime::fromSecsSinceEpoch(1'600'000'000);
  for (int i = 0; i < count; ++i) {
    LibraryItemRow r;
    // The index as 32 hex digits after the prefix: row 255 gets 30 zeros and then ff. Ids stay
    // unique, so inserts into an empty table do not collide.
    r.id = QStringLiteral("f:%1").arg(i, 32, 16, QLatin1Char('0'));
    r.folderId = QStringLiteral("0123456789abcdef0123456789abcdef");
    // A thousand rows share a folder: row 12345 becomes 2023/012/IMG_12345.JPG.
    r.relPath = QStringLiteral("2023/%1/IMG_%2.JPG").arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i);
    r.size = 2'000'000 + i;
    r.modifiedAt = base.addSecs(i);
    r.takenAt = base.addSecs(i - 60);
    r.tzOffsetMin = 60;
    r.width = 4032;
    r.height = 3024;
    r.orientation = 1;
    r.mime = QStringLiteral("image/jpeg");
    r.kind = QStringLiteral("image");
    r.probeState = QStringLiteral("done");
    r.thumbState = QStringLiteral("none");
    r.firstSeenAt = base.addSecs(i);
    rows.push_back(std::move(r));
  }
  return rows;
}

// Waits for each transaction before building the next, so only one batch is under way at a time.
// Copying the rows into a batch falls within the measured time.
double runLayer(LibraryIndexDatabase& db, const std::vector<LibraryItemRow>& rows) {
  QElapsedTimer timer;
  timer.start();
  for (std::size_t start = 0; start < rows.size(); start += kBatch) {
    // The end is capped at the row count, so the last batch may be shorter: 1,200 rows make
    // batches of 500, 500 and 200.
    std::vector<LibraryItemRow> batch(rows.begin() + long(start),
                                      rows.begin() + long(std::min(rows.size(), start + kBatch)));
    // The batch is moved into the closure, which thus owns its rows for as long as the transaction
    // needs them.
    await(db.transaction([batch = std::move(batch)](Session& s) {
      for (const LibraryItemRow& r : batch) s.insertRow(r);
      return 0;
    }));
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// Opens its own connection and prepares the insert once, before the timer starts. The loop then
// reuses that statement across all batches, with the same boundaries as runLayer.
double runRaw(const QString& path, const std::vector<LibraryItemRow>& rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, taken_at, "
      "tz_offset_min, width, height, orientation, duration_ms, mime, kind, pair_rel_path, "
      "probe_state, thumb_state, missing_since, first_seen_at) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      -1, &insert, nullptr);
  QElapsedTimer timer;
  timer.start();
  for (std::size_t start = 0; start < rows.size(); start += kBatch) {
    // Takes the write lock at the start of the batch, so the inserts that follow need not acquire
    // it.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (std::size_t i = start; i < std::min(rows.size(), start + kBatch); ++i) {
      const LibraryItemRow& r = rows[i];
      bindText(insert, 1, r.id);
      bindText(insert, 2, r.folderId);
      bindText(insert, 3, r.relPath);
      sqlite3_bind_int64(insert, 4, r.size);
      // Times are bound as whole seconds since the epoch. The conversion happens inside the
      // measured loop.
      sqlite3_bind_int64(insert, 5, r.modifiedAt.toSecsSinceEpoch());
      sqlite3_bind_int64(insert, 6, r.takenAt.toSecsSinceEpoch());
      bindOptional(insert, 7, r.tzOffsetMin);
      bindOptional(insert, 8, r.width);
      bindOptional(insert, 9, r.height);
      bindOptional(insert, 10, r.orientation);
      bindOptional(insert, 11, r.durationMs);
      // Dereferenced without a check, so every row must carry a mime type, as those from makeRows
      // do.
      bindText(insert, 12, *r.mime);
      bindText(insert, 13, r.kind);
      // The pair path here and missing_since below are bound as null directly, because makeRows
      // never sets them. Rows with those values would need real bindings.
      sqlite3_bind_null(insert, 14);
      bindText(insert, 15, r.probeState);
      bindText(insert, 16, r.thumbState);
      sqlite3_bind_null(insert, 17);
      sqlite3_bind_int64(insert, 18, r.firstSeenAt.toSecsSinceEpoch());
      if (sqlite3_step(insert) != SQLITE_DONE)
        std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
      // Needed before the next row can be bound. Old bindings survive a reset, so all 18
      // parameters are set again each time.
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  }
  // Taken after the last commit and before the cleanup. The statement is finalized first because
  // sqlite3_close refuses to close a connection that still has one.
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return ms;
}

// Both runs insert the same ids, so the table must be empty before each; waiting here ensures the
// delete is done before the next timer starts.
void clearItems(LibraryIndexDatabase& db) {
  await(db.run([](Session& s) { return s.execute("DELETE FROM library_item_model"); }));
}

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::BenchApp app(argc, argv);
  // Zero, negative or unreadable input becomes 1, so the per-row figures never divide by zero.
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100'000;

  const std::vector<LibraryItemRow> rows = makeRows(count);
  LibraryIndexDatabase db;
  clearItems(db);  // opens and creates the file
  // runRaw opens this file itself and expects the table to be there, so clearItems has to come
  // first.
  const QString path = vellora::bench::BenchApp::dataFolder() + "/library.sqlite";

  // Alternate the two, emptying the table between runs, and keep each one's best.
  double layer = 1e300;
  // Larger than any real time, so the first round always replaces it.
  double raw = 1e300;
  for (int round = 0; round < 3; ++round) {
    raw = std::min(raw, runRaw(path, rows));
    clearItems(db);
    layer = std::min(layer, runLayer(db, rows));
    clearItems(db);
  }
  std::printf("rows: %d in transactions of %d\n", count, kBatch);
  // Milliseconds times 1000 over the count gives microseconds per row: 400 ms for 100,000 rows
  // prints 4.00.
  std::printf("layer: %.1f ms (%.2f us/row)\n", layer, layer * 1000 / count);
  std::printf("raw prepared loop: %.1f ms (%.2f us/row)\n", raw, raw * 1000 / count);
  std::printf("ratio layer/raw: %.2f (target <= 1.30)\n", layer / raw);
  return 0;
}
