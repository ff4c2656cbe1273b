// Moving a selection of library items to the desktop trash, as the trash command does it
// (the library's rows read, the files handed to the host's trash, the rows deleted and the
// items taken out of the index), over real files and a real library database: 10,000 items
// by default, next to renaming as many files into a folder in a plain loop on the same volume
// (target: within 3 x). While the move runs, the longest work of one event on the UI thread
// (CPU time of the thread; target: under 16 ms). Then the undo of the same move.
//
// Usage: selection_trash_bench [items]

#include "app/database/library_index_dao.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "app/views/actions/trash_use_cases.h"
#include "bench/support/bench_library.h"
#include "bench/support/bench_support.h"
#include "host/bookmarks_channel.h"
#include "host/media_channel.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace vellora;

namespace {

void writeFiles(const QString& folder, int count) {
  QDir().mkpath(folder);
  const QByteArray bytes(4096, 'x');
  for (int i = 0; i < count; ++i) {
    QFile file(folder + QStringLiteral("/img_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
  }
}

// Runs `start` from an event of the loop, so that all of its work on this thread is timed,
// and waits for the task it gives to end.
template <typename T>
T timedRun(bench::TimedApplication& app, const std::function<QCoro::Task<T>()>& start,
           double& longestMs) {
  std::optional<T> result;
  auto drive = [&]() -> QCoro::Task<> { result.emplace(co_await start()); };
  QCoro::Task<> running;
  app.longestEventMs = 0;
  app.timeEvents = true;
  QTimer::singleShot(0, [&] { running = drive(); });
  bench::spinUntilDone([&] { return result.has_value(); }, 600'000);
  app.timeEvents = false;
  longestMs = app.longestEventMs;
  return std::move(*result);
}

}  // namespace

int main(int argc, char** argv) {
  bench::BenchApp benchApp(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
  bench::TimedApplication& app = bench::BenchApp::app();

  database::LibraryIndexDatabase db;
  bench::BenchLibrary lib(db);
  host::MediaChannel hostMedia;
  host::BookmarksChannel hostBookmarks;
  lib.registry.setHandler(library::MediaBridge::kChannel,
                          [&](const engine::MethodCall& call, engine::MethodResult result) {
                            hostMedia.handle(call, result);
                          });
  lib.registry.setHandler(library::FolderBookmarks::kChannel,
                          [&](const engine::MethodCall& call, engine::MethodResult result) {
                            hostBookmarks.handle(call, result);
                          });

  // The files live beside the trash (the temporary XDG_DATA_HOME), on one volume.
  const QString base = qEnvironmentVariable("XDG_DATA_HOME");
  const QString photos = base + "/Photos";
  const QString reference = base + "/Reference";
  writeFiles(photos, count);
  writeFiles(reference, count);
  QDir().mkpath(reference + "/moved");

  const library::AddRootResult added = bench::await(lib.roots.addRoot(photos));
  if (!added.root) std::abort();
  std::vector<database::LibraryItemRow> rows;
  const QDateTime taken = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < count; ++i) {
    database::LibraryItemRow row;
    row.id = QStringLiteral("f:%1").arg(i, 32, 16, QLatin1Char('0'));
    row.folderId = added.root->id;
    row.relPath = QStringLiteral("img_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
    row.size = 4096;
    row.modifiedAt = row.takenAt = row.firstSeenAt = taken.addSecs(-i);
    row.kind = QStringLiteral("image");
    row.probeState = QStringLiteral("done");
    row.thumbState = QStringLiteral("none");
    rows.push_back(std::move(row));
  }
  database::LibraryIndexDao dao(db);
  bench::await(dao.insertLibraryItems(std::move(rows)));
  library::LibraryLinkCleanup cleanup(lib.catalog);
  library::LibraryIndex index(*lib.service, cleanup, lib.timers);
  bench::await(index.ready());
  const std::vector<library::MediaEntry> entries = index.state().items().toVector();

  const double renameMs = bench::msOf([&] {
    for (int i = 0; i < count; ++i) {
      const QString name = QStringLiteral("/img_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
      if (!QFile::rename(reference + name, reference + "/moved" + name)) std::abort();
    }
  });

  views::TrashLocalItems trash(*lib.service, index);
  double trashLongest = 0;
  QElapsedTimer clock;
  clock.start();
  const views::LocalTrashOutcome outcome = timedRun<views::LocalTrashOutcome>(
      app, [&] { return trash.call(entries); }, trashLongest);
  const double trashMs = double(clock.nsecsElapsed()) / 1e6;

  views::RestoreTrashedItems restore(*lib.service, index);
  const auto moved = std::make_shared<const views::LocalTrashOutcome>(outcome);
  double restoreLongest = 0;
  clock.restart();
  const std::vector<library::MediaEntry> back = timedRun<std::vector<library::MediaEntry>>(
      app, [&] { return restore.call(moved); }, restoreLongest);
  const double restoreMs = double(clock.nsecsElapsed()) / 1e6;

  // What the index alone takes on the UI thread to let the same items go and take them back.
  const QStringList keys = index.state().items().keys();
  double dropMs = bench::TimedApplication::threadCpuMs();
  index.dropItems(keys);
  dropMs = bench::TimedApplication::threadCpuMs() - dropMs;
  double putBackMs = bench::TimedApplication::threadCpuMs();
  index.restoreItems(back);
  putBackMs = bench::TimedApplication::threadCpuMs() - putBackMs;

  std::printf("items: %d, moved to the trash: %d, not moved: %d, back: %zu\n", count,
              outcome.movedCount(), outcome.notMovedCount(), back.size());
  std::printf("rename loop:      %8.1f ms\n", renameMs);
  std::printf("trash:            %8.1f ms  (%.2f x the rename loop; target 3 x)\n", trashMs,
              trashMs / renameMs);
  std::printf("  longest UI-thread event: %.2f ms (target 16 ms)\n", trashLongest);
  std::printf("undo (restore):   %8.1f ms  (%.2f x the rename loop)\n", restoreMs,
              restoreMs / renameMs);
  std::printf("  longest UI-thread event: %.2f ms\n", restoreLongest);
  std::printf("of which the index: drop %.2f ms, put back %.2f ms (UI-thread CPU)\n", dropMs,
              putBackMs);
  return 0;
}
