// estimateBackup over 1,000,000 library items with 1,000,000 fingerprints (half of them known
// to the cloud catalog), next to the bare SELECT of the same item and fingerprint columns on
// the same files. Prints both times (best of three), their ratio (target: within 2x) and the
// longest stretch of one UI-thread event during the estimates (target: 16 ms).
//
// Usage: backup_estimate_bench [items]

#include "app/backup/estimate/backup_estimator.h"
#include "bench/support/bench_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vellora;

namespace {

using bench::await;

void exec(sqlite3* db, const char* sql) {
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Fills both files through its own raw connections. Item i and fingerprint i share the id "f:i",
// which is what lets the estimate pair them up. No table is created here, so main must first run a
// query through each database object.
void populate(const QString& libraryPath, const QString& catalogPath, int total) {
  sqlite3* library = nullptr;
  sqlite3_open(libraryPath.toUtf8().constData(), &library);
  sqlite3_stmt* item = nullptr;
  sqlite3_prepare_v2(library,
                     "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, "
                     "taken_at, kind, probe_state, thumb_state, first_seen_at) VALUES (?, ?, ?, ?, "
                     "0, ?, ?, 'done', 'none', 0)",
                     -1, &item, nullptr);
  sqlite3* catalog = nullptr;
  sqlite3_open(catalogPath.toUtf8().constData(), &catalog);
  sqlite3_stmt* print = nullptr;
  sqlite3_prepare_v2(catalog,
                     "INSERT INTO media_fingerprint_model (asset_id, modified_at, size, "
                     "content_id, computed_at) VALUES (?, 0, ?, ?, 0)",
                     -1, &print, nullptr);
  // One transaction per file spans the whole loop. Without it each INSERT would commit on its own,
  // which means a million separate commits to disk per file.
  exec(library, "BEGIN IMMEDIATE");
  exec(catalog, "BEGIN IMMEDIATE");
  for (int i = 0; i < total; ++i) {
    const QByteArray id = "f:" + QByteArray::number(i);
    // Items go round four roots in turn, r0 to r3, matching the roots main builds. For example, i
    // = 7 lands in r3, the folder main excludes.
    const QByteArray root = "r" + QByteArray::number(i % 4);
    const bool video = i % 10 == 0;
    // A screenshot name never falls on a video, because i % 50 == 1 implies i % 10 == 1. So i = 50
    // gives "2024/IMG_50.MOV" and i = 51 gives "2024/Screenshot 51.JPG".
    const QByteArray rel = "2024/" + QByteArray(i % 50 == 1 ? "Screenshot " : "IMG_") +
                           QByteArray::number(i) + (video ? ".MOV" : ".JPG");
    // SQLITE_TRANSIENT makes SQLite copy the bytes. The buffers die at the end of each pass while
    // the reused statement keeps its bindings; the literals bound for kind live on, so
    // SQLITE_STATIC is enough there.
    sqlite3_bind_text(item, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 2, root.constData(), int(root.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(item, 3, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(item, 4, 2'000'000 + i % 1000);
    // Each item gets its own second, so ordering by taken_at alone is already unambiguous, and
    // newest first is the exact reverse of insertion order.
    sqlite3_bind_int64(item, 5, 1'600'000'000 + i);
    sqlite3_bind_text(item, 6, video ? "video" : "image", -1, SQLITE_STATIC);
    sqlite3_step(item);
    sqlite3_reset(item);
    const QByteArray content = "c" + QByteArray::number(i);
    sqlite3_bind_text(print, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    // Same formula as the item's size, and modified_at is 0 in both tables, so each fingerprint
    // agrees with its item. Change one side and the other must follow.
    sqlite3_bind_int64(print, 2, 2'000'000 + i % 1000);
    sqlite3_bind_text(print, 3, content.constData(), int(content.size()), SQLITE_TRANSIENT);
    sqlite3_step(print);
    sqlite3_reset(print);
  }
  exec(library, "COMMIT TRANSACTION");
  exec(catalog, "COMMIT TRANSACTION");
  // Statements go before their connections: sqlite3_close refuses with SQLITE_BUSY while a
  // prepared statement is still open.
  sqlite3_finalize(item);
  sqlite3_finalize(print);
  sqlite3_close(library);
  sqlite3_close(catalog);
}

// The same columns through the C API: every item row in the estimate's order, and every
// fingerprint.
qint64 bareSelect(sqlite3* library, sqlite3* catalog) {
  // Adding up the values forces the loop to read columns rather than just step over rows, and main
  // prints the total.
  qint64 sum = 0;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(library,
                     "SELECT folder_id, id, rel_path, size, taken_at, kind = 'video' FROM "
                     "library_item_model ORDER BY taken_at DESC, id DESC",
                     -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    sum += sqlite3_column_bytes(stmt, 0) + sqlite3_column_bytes(stmt, 1) +
           sqlite3_column_bytes(stmt, 2) + sqlite3_column_int64(stmt, 3) +
           sqlite3_column_int64(stmt, 5);
  }
  sqlite3_finalize(stmt);
  sqlite3_prepare_v2(catalog, "SELECT * FROM media_fingerprint_model", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) sum += sqlite3_column_bytes(stmt, 3);
  sqlite3_finalize(stmt);
  return sum;
}

// Keeps the fastest of three runs, since other load on the machine can only add time: 120, 95 and
// 101 ms give 95. The starting value just has to exceed any real time.
template <typename F>
double bestOfThree(F run) {
  double best = 1e18;
  for (int i = 0; i < 3; ++i) best = std::min(best, bench::msOf(run));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  // atoi gives 0 for text that is not a number, so such an argument ends up as the minimum of 100
  // items.
  const int total = argc > 1 ? std::max(100, atoi(argv[1])) : 1'000'000;

  database::LibraryIndexDatabase library;
  database::LibraryIndexDao dao(library);
  database::CatalogDatabase catalogDb;
  database::CloudCatalogRepository catalog(catalogDb);
  await(dao.sumLibraryItemBytes());  // creates the files
  await(catalog.loadMediaFingerprints());
  const QString folder = bench::BenchApp::dataFolder();
  populate(folder + "/library.sqlite", folder + "/catalog.sqlite", total);

  std::vector<library::LibraryRoot> roots;
  for (int r = 0; r < 4; ++r) {
    library::LibraryRoot root;
    root.id = "r" + QString::number(r);
    root.displayName = root.id;
    roots.push_back(root);
  }
  QMap<QString, database::CatalogMediaEntry> media;
  // Stepping by two puts only even content ids in the cloud: c0, c2, c4 and so on. Fingerprints of
  // odd items therefore find no record here.
  for (int i = 0; i < total; i += 2) {
    database::CatalogMediaEntry entry;
    entry.contentId = "c" + QString::number(i);
    entry.media = database::CatalogMedia{};
    media.insert(entry.contentId, entry);
  }
  backup::EstimateCatalogView view;
  view.snapshot = backup::CatalogSnapshot::of(std::move(media), {}, {});
  backup::CatalogHead head;
  head.usage = backup::StorageUsage{100'000'000'000, 0, 200'000'000'000};
  view.head = head;
  backup::BackupEstimator estimator({
      .roots = [roots]() -> QCoro::Task<std::vector<library::LibraryRoot>> {
        const std::vector<library::LibraryRoot> copy = roots;
        co_return copy;
      },
      .library = library,
      .catalog = catalog,
      .catalogView = [view] { return view; },
  });
  backup::BackupSettings settings;
  settings.enabled = true;
  // Both filters have data to act on: populate names one file in fifty "Screenshot" and puts one
  // item in four under r3.
  settings.screenshots = false;
  settings.excludedFolders = {"r3"};

  backup::BackupEstimate estimate;
  // Event timing is on only for the estimates. It goes off before the bare SELECT, which runs
  // directly on this thread and would otherwise count as one very long event.
  bench::BenchApp::app().timeEvents = true;
  const double estimateMs =
      bestOfThree([&] { estimate = await(estimator.estimateBackup(settings)); });
  bench::BenchApp::app().timeEvents = false;

  // Both connections are opened outside the timed lambda, so the cost of opening them stays out of
  // the bare figure.
  sqlite3* rawLibrary = nullptr;
  sqlite3_open((folder + "/library.sqlite").toUtf8().constData(), &rawLibrary);
  sqlite3* rawCatalog = nullptr;
  sqlite3_open((folder + "/catalog.sqlite").toUtf8().constData(), &rawCatalog);
  qint64 checksum = 0;
  const double bareMs = bestOfThree([&] { checksum = bareSelect(rawLibrary, rawCatalog); });
  sqlite3_close(rawLibrary);
  sqlite3_close(rawCatalog);

  std::printf("items: %d, fingerprints: %d, cloud records: %d\n", total, total, total / 2);
  std::printf("estimateBackup: best %.1f ms (send %lld, fitting %lld)\n", estimateMs,
              static_cast<long long>(estimate.fit.count),
              static_cast<long long>(estimate.fit.fittingCount));
  std::printf("bare SELECT of the same columns: best %.1f ms (checksum %lld)\n", bareMs,
              static_cast<long long>(checksum));
  // For example, 900 ms against 500 ms prints 1.80. The targets are only printed: the exit code
  // stays 0 when one is missed.
  std::printf("ratio (target within 2x): %.2f\n", estimateMs / bareMs);
  std::printf("longest UI-thread event (target 16 ms): %.1f ms\n",
              bench::BenchApp::app().longestEventMs);
  return 0;
}
