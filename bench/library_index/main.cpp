// Loads a synthetic library of 1,000,000 items (a real library.sqlite) through LibraryIndex:
// the time to the first page and to the loaded index; next to it, in the same run, one
// SELECT of the same rows in the same order through the sqlite3 C API. Targets: loaded in at
// most twice the plain SELECT, first page under 100 ms. Also prints what one 1,000-row page
// costs when its start is counted off (LIMIT ... OFFSET) against one read on from the page
// before, at a few depths.
//
// Usage: library_index_bench [items]

#include "app/core/clock.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/departure_recorder.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_index.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/library_service.h"
#include "app/library/media_bridge.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "bench/support/bench_support.h"
#include "engine/method_channel.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

using namespace vellora;
using vellora::bench::await;

namespace {

const char* const kColumns =
    "id, folder_id, rel_path, size, modified_at, taken_at, tz_offset_min, width, height, "
    "orientation, duration_ms, mime, kind, pair_rel_path, probe_state, thumb_state, "
    "missing_since, first_seen_at";

// Ten years of pictures and some videos in four roots; a third with a zone offset, runs of
// pictures taken in the same second (bursts), one in a hundred missing.
void populate(const QString& path, int count) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  const std::string sql = std::string("INSERT INTO library_item_model (") + kColumns +
                          ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
  std::mt19937_64 random(42);
  const qint64 start = 1'400'000'000;
  const qint64 span = 10LL * 365 * 86400;
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  qint64 burst = 0;
  for (int i = 0; i < count; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "f:%016llx%016llx", (unsigned long long)random(),
                  (unsigned long long)random());
    const QByteArray root = "root" + QByteArray::number(i % 4) + "000000000000000000000000000";
    const bool video = i % 20 == 0;
    const QByteArray rel = "20" + QByteArray::number(14 + i % 10) + "/album " +
                           QByteArray::number(i / 500 % 300) + "/" +
                           (i % 97 == 0 ? "Screenshot " : "IMG_") + QByteArray::number(i) +
                           (video ? ".MOV" : ".JPG");
    if (burst == 0 || random() % 8 != 0) burst = start + qint64(random() % span);
    const qint64 modified = burst + 3600;
    sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, root.constData(), int(root.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, rel.constData(), int(rel.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, 2'000'000 + i % 5'000'000);
    sqlite3_bind_int64(insert, 5, modified);
    sqlite3_bind_int64(insert, 6, burst);
    if (i % 3 == 0) {
      sqlite3_bind_int64(insert, 7, (qint64(random() % 27) - 12) * 60);
    } else {
      sqlite3_bind_null(insert, 7);
    }
    sqlite3_bind_int64(insert, 8, 4032);
    sqlite3_bind_int64(insert, 9, 3024);
    sqlite3_bind_int64(insert, 10, 1 + i % 8);
    if (video) {
      sqlite3_bind_int64(insert, 11, 1000 + i % 60'000);
    } else {
      sqlite3_bind_null(insert, 11);
    }
    sqlite3_bind_text(insert, 12, video ? "video/quicktime" : "image/jpeg", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 13, video ? "video" : "image", -1, SQLITE_STATIC);
    sqlite3_bind_null(insert, 14);
    sqlite3_bind_text(insert, 15, "done", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 16, i % 2 ? "ready" : "none", -1, SQLITE_STATIC);
    if (i % 100 == 0) {
      sqlite3_bind_int64(insert, 17, modified + 86400);
    } else {
      sqlite3_bind_null(insert, 17);
    }
    sqlite3_bind_int64(insert, 18, modified);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

// One SELECT of every row in library order, reading every column.
double rawSelect(const QString& path, int* rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  QElapsedTimer timer;
  timer.start();
  sqlite3_stmt* select = nullptr;
  const std::string sql = std::string("SELECT ") + kColumns +
                          " FROM library_item_model ORDER BY taken_at DESC, id DESC";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
  int n = 0;
  qint64 sink = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int c = 0; c < 18; ++c) {
      if (sqlite3_column_type(select, c) == SQLITE_TEXT) {
        sink += sqlite3_column_bytes16(select, c);  // text as the app reads it (UTF-16)
        sink += *static_cast<const char16_t*>(sqlite3_column_text16(select, c));
      } else {
        sink += sqlite3_column_int64(select, c);
      }
    }
    ++n;
  }
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  sqlite3_finalize(select);
  sqlite3_close(db);
  *rows = n;
  if (sink == 42) std::printf(" ");
  return ms;
}

// One 1,000-row page `depth` rows down, counted off and read on from the row before.
void pageAt(const QString& path, int depth) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  const auto run = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    bind(s);
    QElapsedTimer timer;
    timer.start();
    int n = 0;
    qint64 lastTaken = 0;
    QByteArray lastId;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++n;
      lastTaken = sqlite3_column_int64(s, 5);
      lastId = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return std::make_tuple(double(timer.nsecsElapsed()) / 1e6, lastTaken, lastId);
  };
  // The cursor: the last row above the page.
  auto [unused, taken, id] =
      run("SELECT * FROM library_item_model ORDER BY taken_at DESC, id DESC LIMIT 1 OFFSET ?",
          [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, depth - 1); });
  (void)unused;
  auto [offsetMs, t1, id1] =
      run("SELECT * FROM library_item_model ORDER BY taken_at DESC, id DESC LIMIT 1000 OFFSET ?",
          [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, depth); });
  auto [keysetMs, t2, id2] =
      run("SELECT * FROM library_item_model WHERE taken_at <= ?1 AND (taken_at < ?1 OR id < ?2) "
          "ORDER BY taken_at DESC, id DESC LIMIT 1000",
          [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, taken);
            sqlite3_bind_text(s, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
          });
  std::printf("  page at row %7d: counted off %8.2f ms, read on %6.2f ms%s\n", depth, offsetMs,
              keysetMs, (t1 == t2 && id1 == id2) ? "" : "  (pages differ!)");
  sqlite3_close(db);
}

// The library as the app builds it, without a host: nothing here calls the channels.
struct Library {
  core::ManualClock clock{QDateTime::currentDateTimeUtc()};
  kit::QtTimerScheduler timers{core::RealClock::instance()};
  QTemporaryDir prefsDir;
  QTemporaryDir thumbsDir;
  engine::ChannelRegistry registry;
  std::shared_ptr<shell::PreferencesFile> prefsFile =
      std::make_shared<shell::PreferencesFile>(prefsDir.filePath("preferences.json"));
  shell::PreferenceStore preferences{prefsFile};
  shell::DesktopPreferences desktopPreferences{preferences};
  database::LibraryIndexDatabase& libraryDb;
  database::CatalogDatabase catalogDb;
  database::CatalogStore catalog{catalogDb};
  library::FolderBookmarks bookmarks{&registry};
  library::MediaBridge media{&registry};
  library::LibraryRootStore roots{libraryDb, preferences, bookmarks, clock};
  library::LibraryLocator locator{roots, libraryDb};
  library::DownloadFolderStore downloads{desktopPreferences, roots};
  library::DepartureRecorder departures{libraryDb, catalog, clock};
  std::unique_ptr<library::ThumbnailDiskCache> cache;
  std::unique_ptr<library::LibraryScanner> scanner;
  std::unique_ptr<library::ThumbnailQueue> queue;
  std::unique_ptr<library::LibraryService> service;

  explicit Library(database::LibraryIndexDatabase& db) : libraryDb(db) {
    const QString thumbs = thumbsDir.path();
    library::setThumbnailFolderHook([thumbs] { return thumbs; });
    cache = std::make_unique<library::ThumbnailDiskCache>(clock);
    scanner = std::make_unique<library::LibraryScanner>(libraryDb, media, clock,
                                                        library::walkRootInBackground);
    queue = std::make_unique<library::ThumbnailQueue>(*cache, libraryDb, media, locator);
    service = std::make_unique<library::LibraryService>(
        libraryDb, roots, bookmarks, *scanner,
        [](const QString&) -> std::unique_ptr<library::FolderWatcher> { return nullptr; }, *queue,
        locator, timers, downloads, departures);
  }
  ~Library() {
    service.reset();
    queue.reset();
  }
};

struct IndexRun {
  double firstPageMs = 0;
  double loadedMs = 0;
  double readyMs = 0;  // with the link cleanup
  std::size_t items = 0;
  int states = 0;
};

IndexRun loadIndex(database::LibraryIndexDatabase& db) {
  Library library(db);
  library::LibraryLinkCleanup cleanup(library.catalog);
  library::LibraryIndex index(*library.service, cleanup, library.timers);
  IndexRun run;
  QElapsedTimer timer;
  auto listening = index.states().listen([&](const library::LibraryIndexState& s) {
    ++run.states;
    const double now = double(timer.nsecsElapsed()) / 1e6;
    if (run.states == 1) run.firstPageMs = now;
    if (s.loaded()) {
      run.loadedMs = now;
      run.items = s.items().size();
    }
  });
  timer.start();
  await(index.ready());
  run.readyMs = double(timer.nsecsElapsed()) / 1e6;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1'000'000;

  database::LibraryIndexDatabase db;
  await(library::countLibraryItems(db));  // creates the file
  const QString path = bench::BenchApp::dataFolder() + "/library.sqlite";
  QElapsedTimer timer;
  timer.start();
  populate(path, count);
  std::printf("items: %d (written in %.0f ms)\n", count, double(timer.nsecsElapsed()) / 1e6);

  std::printf("one 1,000-row page:\n");
  for (int depth : {1'000, 100'000, 500'000, count - 1'000}) {
    if (depth > 0 && depth < count) pageAt(path, depth);
  }

  // Alternate the two and keep each one's best.
  double raw = 1e300;
  IndexRun best;
  double firstPage = 0;
  best.loadedMs = 1e300;
  for (int round = 0; round < 2; ++round) {
    int rows = 0;
    const double lastRaw = rawSelect(path, &rows);
    raw = std::min(raw, lastRaw);
    const IndexRun run = loadIndex(db);
    std::printf("round %d: SELECT %.0f ms; index first page %.1f ms, loaded %.0f ms\n", round + 1,
                lastRaw, run.firstPageMs, run.loadedMs);
    if (run.loadedMs < best.loadedMs) best = run;
    // The first page as the app sees it at start: of the first load in a fresh process (a
    // second load here starts right after the first one's million items were freed).
    if (round == 0) firstPage = run.firstPageMs;
    if (run.items != std::size_t(rows)) {
      std::printf("index holds %zu items, the SELECT gave %d\n", run.items, rows);
    }
  }
  std::printf("plain SELECT, every row and column: %.0f ms\n", raw);
  std::printf(
      "index: first page %.1f ms (target < 100), loaded %.0f ms, with link cleanup %.0f ms,"
      " %d states\n",
      firstPage, best.loadedMs, best.readyMs, best.states);
  std::printf("ratio loaded/SELECT: %.2f (target <= 2.00)\n", best.loadedMs / raw);
  return 0;
}
