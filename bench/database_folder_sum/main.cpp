// The byte total of a folder that holds 100,000 of 1,000,000 library items: through the
// data-access layer, and the same SQL through the sqlite3 C API on the same file, in the
// same run. Prints the best and median of each.
//
// Usage: database_folder_sum_bench [total-items]

#include "app/database/library_index_dao.h"
#include "bench/support/bench_support.h"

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

// Root r1 holds the folder "2023/trips" (a tenth of all items, at two depths) beside a
// look-alike "2023/trips_old" and other years; three more roots hold the rest.
void populate(const QString& path, int total) {
  // Fills the table over a separate connection that is closed again before anything is measured.
  // The table must already exist.
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, taken_at, kind, "
      "probe_state, thumb_state, first_seen_at) VALUES (?, ?, ?, ?, 0, 0, 'image', 'done', 'none', "
      "0)",
      -1, &insert, nullptr);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  // With 1,000,000 items, 0 to 99,999 go into the measured folder, 100,000 to 149,999 into the
  // look-alike, 150,000 to 249,999 into 2022, and the other 750,000 into roots r2 to r4.
  const int folder = total / 10;
  for (int i = 0; i < total; ++i) {
    QByteArray root = "r1";
    QByteArray rel;
    if (i < folder) {
      // Odd items sit one level deeper: item 31 becomes 2023/trips/day1/IMG_31.JPG, while item 32
      // lies directly in 2023/trips.
      rel = (i % 2 ? "2023/trips/day" + QByteArray::number(i % 30) + "/"
                   : QByteArray("2023/trips/")) +
            "IMG_" + QByteArray::number(i) + ".JPG";
    } else if (i < folder + folder / 2) {
      // Shares the text 2023/trips but not the slash after it, so a prefix test without the slash
      // would wrongly count these items.
      rel = "2023/trips_old/IMG_" + QByteArray::number(i) + ".JPG";
    } else if (i < total / 4) {
      rel = "2022/IMG_" + QByteArray::number(i) + ".JPG";
    } else {
      // The other roots reuse the measured folder's path, so a query has to filter on folder_id as
      // well as on the path.
      root = "r" + QByteArray::number(2 + i % 3);
      rel = "2023/trips/IMG_" + QByteArray::number(i) + ".JPG";
    }
    const QByteArray id = "f:" + QByteArray::number(i);
    // The byte arrays end with each pass of the loop; SQLITE_TRANSIENT has SQLite take its own
    // copy, so no binding is left pointing at freed memory.
    sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, root.constData(), int(root.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    // Sizes cycle from 1000 to 1006. For 1,000,000 items the measured folder adds up to
    // 100,299,995 bytes, which is the sum to expect in the output.
    sqlite3_bind_int64(insert, 4, 1000 + i % 7);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  // Gathers index statistics for the query planner, after the commit so that they describe the
  // full table.
  sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Times are in milliseconds. The sum is kept so that the printed lines show whether the queries
// agree.
struct Figures {
  double best;
  double median;
  qint64 sum;
};

// Runs the query seven times, so the sorted element at index 3 is the true median. A slow first
// run on cold caches cannot spoil the best time. The sum is the last run's.
template <typename F>
Figures measure(F run) {
  std::vector<double> times;
  qint64 sum = 0;
  for (int i = 0; i < 7; ++i) {
    QElapsedTimer timer;
    timer.start();
    sum = run();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], sum};
}

// Prepares and finalizes on every call, so parsing and planning are part of each measured time.
qint64 rawSum(sqlite3* db, const char* sql, int params) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, "r1", -1, SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, "2023/trips/%", -1, SQLITE_STATIC);
  // Bound only for the query with a third placeholder; params has to match the number of question
  // marks in sql.
  if (params > 2) sqlite3_bind_text(stmt, 3, "2023/trips/", -1, SQLITE_STATIC);
  qint64 sum = 0;
  // SUM over no rows still returns one row, holding NULL, which sqlite3_column_int64 reads as 0.
  if (sqlite3_step(stmt) == SQLITE_ROW) sum = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  vellora::bench::BenchApp app(argc, argv);
  // At least 10 items, so that a tenth of them is never zero and the folder holds something.
  const int total = argc > 1 ? std::max(10, atoi(argv[1])) : 1'000'000;

  LibraryIndexDatabase db;
  LibraryIndexDao dao(db);
  await(dao.sumLibraryItemBytes());  // creates the file
  const QString path = vellora::bench::BenchApp::dataFolder() + "/library.sqlite";
  populate(path, total);

  const Figures layer =
      measure([&] { return await(dao.sumLibraryItemBytes(QString("r1"), QString("2023/trips"))); });
  sqlite3* raw = nullptr;
  sqlite3_open(path.toUtf8().constData(), &raw);
  // By default LIKE ignores the case of ASCII letters and would also accept 2023/Trips/. The instr
  // test is case-sensitive and demands the prefix at position 1.
  const Figures direct = measure([&] {
    return rawSum(raw,
                  "SELECT SUM(size) FROM library_item_model WHERE folder_id = ? AND rel_path LIKE "
                  "? ESCAPE '\\' "
                  "AND instr(rel_path, ?) = 1",
                  3);
  });
  // No path here differs only in case, so the sum stays the same and the gap in time shows what
  // the instr test costs.
  const Figures likeOnly = measure([&] {
    return rawSum(raw,
                  "SELECT SUM(size) FROM library_item_model WHERE folder_id = ? AND rel_path LIKE "
                  "? ESCAPE '\\'",
                  2);
  });
  sqlite3_close(raw);

  std::printf("items: %d, in the folder: %d\n", total, total / 10);
  std::printf("layer (sumLibraryItemBytes): best %.2f ms, median %.2f ms, sum %lld\n", layer.best,
              layer.median, static_cast<long long>(layer.sum));
  std::printf("sqlite3 C API, same SQL:     best %.2f ms, median %.2f ms, sum %lld\n", direct.best,
              direct.median, static_cast<long long>(direct.sum));
  std::printf("sqlite3 C API, LIKE alone:   best %.2f ms, median %.2f ms, sum %lld\n",
              likeOnly.best, likeOnly.median, static_cast<long long>(likeOnly.sum));
  std::printf("ratio layer/C API (best): %.2f\n", layer.best / direct.best);
  return 0;
}
