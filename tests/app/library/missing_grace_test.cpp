#include "app/library/inotify_folder_watcher.h"
#include "app/library/scan_changes.h"
#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using vellora::library::FolderItem;
using vellora::library::LibraryRoot;
using vellora::library::MediaProbe;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::LibraryRigOptions;
using vellora::testing::spinUntil;

namespace {

// A root watched by the real inotify watcher; probes are answered with nothing (the rows are
// what counts here).
struct WatchedLibrary {
  WatchedLibrary()
      : rig(LibraryRigOptions{
            .watchers =
                [](const QString& path) {
                  return std::make_unique<vellora::library::InotifyFolderWatcher>(path);
                },
            .probe = [](QStringList paths) -> QCoro::Task<std::vector<std::optional<MediaProbe>>> {
              co_return std::vector<std::optional<MediaProbe>>(std::size_t(paths.size()));
            }}) {}

  QString root() const { return parent.path() + "/Library"; }
  QString away() const { return parent.path() + "/Away"; }

  // Files of distinct sizes, so that each has a move key of its own.
  void write(const QString& rel, int size) {
    QDir().mkpath(QFileInfo(root() + "/" + rel).path());
    QFile file(root() + "/" + rel);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
  }

  // Lets real time pass for the watcher's thread, and manual time for the debounce, until
  // no library action is queued and the rows show `done`.
  bool settle(const std::function<bool(const QMap<QString, FolderItem>&)>& done) {
    return spinUntil(
        [&] {
          rig.manualTimers.advanceMs(50);
          return rig.service->pendingActions() == 0 && done(rows());
        },
        15'000);
  }

  // relPath → row.
  QMap<QString, FolderItem> rows() {
    QMap<QString, FolderItem> byPath;
    for (FolderItem& item : await(vellora::library::queryFolderItems(rig.libraryDb, rootId))) {
      byPath.insert(item.relPath, item);
    }
    return byPath;
  }

  QTemporaryDir parent;
  LibraryRig rig;
  QString rootId;
};

// A folder moved out of the root and, 2.5 s later, an unrelated folder renamed: both are
// seen by the watcher as folders that left, and each makes a whole-root catch-up scan. The
// rows of the folder that went stay missing (never deleted) and take their files back, with
// their ids, when it returns; the renamed folder's rows move. Only a sweep (here the user's
// rescan) deletes rows that stayed missing.
TEST(MissingRowsGrace, FoldersMovedAwayAndBackAcrossWatcherScansKeepTheirIds) {
  WatchedLibrary lib;
  for (int i = 0; i < 8; ++i) lib.write(QStringLiteral("Trip/%1.jpg").arg(i), 100 + i);
  lib.write("Other/a.jpg", 200);
  lib.write("Other/b.jpg", 201);
  lib.rootId = await(lib.rig.roots.addRoot(lib.root())).root->id;
  await(lib.rig.service->start());
  ASSERT_TRUE(lib.settle([](const auto& rows) { return rows.size() == 10; }));
  const QMap<QString, FolderItem> before = lib.rows();
  const auto missing = [](const QMap<QString, FolderItem>& rows, const QString& rel) {
    return rows.contains(rel) && rows.value(rel).missingSince.has_value();
  };

  ASSERT_TRUE(QDir().rename(lib.root() + "/Trip", lib.away()));
  ASSERT_TRUE(lib.settle([&](const auto& rows) { return missing(rows, "Trip/7.jpg"); }));

  lib.rig.manualTimers.advanceMs(2'500);
  ASSERT_TRUE(QDir().rename(lib.root() + "/Other", lib.root() + "/Renamed"));
  ASSERT_TRUE(lib.settle([](const auto& rows) { return rows.contains("Renamed/a.jpg"); }));
  QMap<QString, FolderItem> now = lib.rows();
  EXPECT_EQ(now.size(), 10);  // nothing departed
  EXPECT_TRUE(missing(now, "Trip/0.jpg"));
  EXPECT_EQ(now.value("Renamed/a.jpg").id, before.value("Other/a.jpg").id);
  EXPECT_EQ(now.value("Renamed/b.jpg").id, before.value("Other/b.jpg").id);

  ASSERT_TRUE(QDir().rename(lib.away(), lib.root() + "/Trip"));
  ASSERT_TRUE(lib.settle([&](const auto& rows) {
    return std::none_of(rows.cbegin(), rows.cend(),
                        [](const FolderItem& row) { return row.missingSince.has_value(); });
  }));
  now = lib.rows();
  ASSERT_EQ(now.size(), 10);
  for (int i = 0; i < 8; ++i) {
    const QString rel = QStringLiteral("Trip/%1.jpg").arg(i);
    EXPECT_EQ(now.value(rel).id, before.value(rel).id) << rel.toStdString();
  }

  // Away again; this time a sweep follows the catch-up and the rows depart.
  ASSERT_TRUE(QDir().rename(lib.root() + "/Trip", lib.away()));
  ASSERT_TRUE(lib.settle([&](const auto& rows) { return missing(rows, "Trip/7.jpg"); }));
  lib.rig.manualTimers.advanceMs(1'000);
  await(lib.rig.service->rescan());
  now = lib.rows();
  EXPECT_EQ(now.size(), 2);
  EXPECT_TRUE(now.contains("Renamed/a.jpg"));
}

}  // namespace
