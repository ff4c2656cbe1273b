// The sidebar's folder tree over a synthetic library (a real library.sqlite) of 1,000,000
// items in 20,000 folders of one root (100 year folders of 200 folders each):
// - LibraryService::folderTree from an empty cache next to the bare path query it starts with
//   (queryAllItemPaths), each warmed up first (target: within 2 x the query);
// - the longest stretch of CPU work on the UI thread while the tree is computed (target: no
//   stretch over 16 ms);
// - a second call before any change, answered from the cache.
//
// Usage: sidebar_tree_bench [items] [folders]

#include "app/core/clock.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/departure_recorder.h"
#include "app/library/directory_walk.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_index_queries.h"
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
#include "bench/support/bench_library.h"
#include "bench/support/bench_support.h"
#include "engine/method_channel.h"
#include "tests/support/ui_stall_probe.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vellora;
using vellora::bench::await;

namespace {

const QString kRootId = QStringLiteral("0123456789abcdef0123456789abcdef");

// `count` pictures spread evenly over `folders` folders, written folder after folder as a
// scan writes them.
void populate(const QString& path, int count, int folders) {
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO library_item_model (id, folder_id, rel_path, size, modified_at, "
                     "taken_at, mime, kind, probe_state, thumb_state, first_seen_at) VALUES "
                     "(?, ?, ?, 1000, ?, ?, 'image/jpeg', 'image', 'done', 'none', ?)",
                     -1, &insert, nullptr);
  const QByteArray root = kRootId.toUtf8();
  const int perFolder = std::max(1, count / folders);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    const int folder = std::min(folders - 1, i / perFolder);
    char id[40];
    std::snprintf(id, sizeof id, "f:%032d", i);
    char rel[80];
    std::snprintf(rel, sizeof rel, "%d/Event %03d/IMG_%07d.JPG", 1926 + folder / 200, folder % 200,
                  i);
    const qint64 at = 1'400'000'000 + i;
    sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, root.constData(), int(root.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, rel, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, at);
    sqlite3_bind_int64(insert, 5, at);
    sqlite3_bind_int64(insert, 6, at);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1'000'000;
  const int folders = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20'000;

  database::LibraryIndexDatabase db;
  await(library::countLibraryItems(db));  // creates the file
  const double writeMs = bench::msOf(
      [&] { populate(bench::BenchApp::dataFolder() + "/library.sqlite", count, folders); });
  std::printf("== %d items in %d folders (written in %.0f ms)\n", count, folders, writeMs);

  bench::BenchLibrary lib(db);
  library::LibraryRoot root;
  root.id = kRootId;
  root.path = QStringLiteral("/pictures");
  root.displayName = QStringLiteral("pictures");
  lib.roots.publish({root});

  std::size_t paths = 0;
  await(library::queryAllItemPaths(db));  // warm-up
  const double queryMs = bench::msOf([&] { paths = await(library::queryAllItemPaths(db)).size(); });

  await(lib.service->folderTree());  // warm-up
  lib.service->notifyChanged(true);  // drops the cached tree
  library::FolderTree tree;
  testing::UiStallProbe probe;
  const double treeMs = bench::msOf([&] { tree = await(lib.service->folderTree()); });
  probe.stop();
  const double cachedMs = bench::msOf([&] { await(lib.service->folderTree()); });

  std::printf("bare path query: %zu rows in %.0f ms\n", paths, queryMs);
  std::printf("folder tree: %.0f ms, root count %d, %zu year folders\n", treeMs,
              tree.empty() ? 0 : tree[0].entry.count, tree.empty() ? 0 : tree[0].children.size());
  std::printf("ratio tree/query: %.2f (target <= 2.00)\n", treeMs / queryMs);
  std::printf(
      "longest UI-thread stretch while computing: %.1f ms CPU, %.1f ms wall (target "
      "<= 16 ms)\n",
      probe.longestStallMs(), probe.longestWallStallMs());
  std::printf("second call from the cache: %.2f ms\n", cachedMs);
  return 0;
}
