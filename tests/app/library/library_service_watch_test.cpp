#include "app/library/directory_walk.h"
#include "app/library/inotify_folder_watcher.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using vellora::library::LibraryRoot;
using vellora::library::LibraryService;
using vellora::library::WalkFunction;
using vellora::library::WalkResult;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::LibraryRigOptions;
using vellora::testing::NoFolderWatcher;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// The walks the scanner asked for: which root, and which folders (none: the whole root).
struct WalkLog {
  std::vector<std::pair<QString, std::optional<QStringList>>> calls;
  WalkFunction function() {
    return [this](QString rootPath, std::optional<QStringList> subpaths) {
      calls.emplace_back(rootPath, subpaths);
      return vellora::library::walkRootInBackground(rootPath, subpaths);
    };
  }
};

// Watchers whose events and errors the test publishes itself, by folder path.
struct FakeWatchers {
  std::map<QString, NoFolderWatcher*> byPath;
  std::map<QString, int> made;
  vellora::library::FolderWatcherFactory factory() {
    return [this](const QString& path) {
      auto watcher = std::make_unique<NoFolderWatcher>();
      byPath[path] = watcher.get();
      ++made[path];
      return watcher;
    };
  }
};

void writeJpeg(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(16, 12, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(path, "JPEG"));
}

// Whether a walk was made and every queued library action has ended.
// Generous: the scan's probes run in helper processes that start on first use.
bool scansEnded(LibraryRig& rig, const WalkLog& walks) {
  return spinUntil([&] { return !walks.calls.empty() && rig.service->pendingActions() == 0; },
                   30'000);
}

// Adds the folder as a root, starts the service and lets the first whole scan end.
LibraryRoot startWithRoot(LibraryRig& rig, WalkLog& walks, const QString& folder) {
  const auto added = await(rig.roots.addRoot(folder));
  EXPECT_TRUE(added.root.has_value());
  await(rig.service->start());
  EXPECT_TRUE(scansEnded(rig, walks));
  spin(20);
  walks.calls.clear();
  return *added.root;
}

}  // namespace

// A burst of change calls gives one event at once and one more 800 ms after the first; a
// forced call sends at once and takes the place of the pending one.
TEST(LibraryServiceChanges, ABurstGivesOneEventAtOnceAndOneAfterTheThrottle) {
  LibraryRig rig;
  auto& service = *rig.service;
  int events = 0;
  auto listening = service.changes().listen([&](bool) { ++events; });

  service.notifyChanged();
  EXPECT_EQ(events, 1);
  rig.manualTimers.advanceMs(50);
  service.notifyChanged();
  rig.manualTimers.advanceMs(50);
  service.notifyChanged();
  EXPECT_EQ(events, 1);
  rig.manualTimers.advanceMs(699);
  EXPECT_EQ(events, 1);
  rig.manualTimers.advanceMs(1);  // 800 ms after the first
  EXPECT_EQ(events, 2);
  rig.manualTimers.advanceMs(5'000);
  EXPECT_EQ(events, 2);

  service.notifyChanged();  // long after the last one: at once
  EXPECT_EQ(events, 3);
  rig.manualTimers.advanceMs(100);
  service.notifyChanged();  // pending
  service.notifyChanged(true);
  EXPECT_EQ(events, 4);
  rig.manualTimers.advanceMs(5'000);
  EXPECT_EQ(events, 4);

  // The throttle follows elapsed time, not the wall clock: setting the clock back changes
  // nothing.
  rig.manualClock.setNow(rig.manualClock.now().addDays(-1));
  service.notifyChanged();
  EXPECT_EQ(events, 5);
}

// Ten files copied into two folders of a root within half a second: one partial scan of
// that root covering both folders, 500 ms after the last event. Real files, real inotify.
TEST(LibraryServiceWatch, FilesCopiedIntoTwoFoldersGiveOnePartialScanOfBoth) {
  QTemporaryDir staging;
  QTemporaryDir library;
  ASSERT_TRUE(QDir(library.path()).mkpath("2024/a"));
  ASSERT_TRUE(QDir(library.path()).mkpath("b"));
  for (int i = 0; i < 10; ++i) writeJpeg(staging.filePath(QString("p%1.jpg").arg(i)));
  WalkLog walks;
  LibraryRig rig(LibraryRigOptions{.watchers = vellora::library::inotifyFolderWatchers(),
                                   .walk = walks.function()});
  const LibraryRoot root = startWithRoot(rig, walks, library.path());

  for (int i = 0; i < 10; ++i) {
    const QString folder = i % 2 ? "2024/a" : "b";
    ASSERT_TRUE(QFile::copy(staging.filePath(QString("p%1.jpg").arg(i)),
                            library.filePath(folder + QString("/p%1.jpg").arg(i))));
  }
  ASSERT_TRUE(spinUntil(
      [&] { return rig.manualTimers.msUntilNext() == LibraryService::kTouchedFolderDebounceMs; }));
  spin(200);  // the rest of the events
  rig.manualTimers.advanceMs(LibraryService::kTouchedFolderDebounceMs - 1);
  EXPECT_TRUE(walks.calls.empty());
  rig.manualTimers.advanceMs(1);
  ASSERT_TRUE(scansEnded(rig, walks));
  spin(100);
  rig.manualTimers.advanceMs(2'000);
  spin(20);

  ASSERT_EQ(walks.calls.size(), 1u);
  EXPECT_EQ(walks.calls[0].first, root.path);
  EXPECT_EQ(walks.calls[0].second, (QStringList{"2024/a", "b"}));
}

// Which watcher events touch which folder: media files anywhere below the root, outside
// hidden folders, NAS thumbnail folders and bundles.
TEST(LibraryServiceWatch, OnlyMediaFilesOutsideSkippedFoldersTouchAFolder) {
  QTemporaryDir library;
  WalkLog walks;
  FakeWatchers watchers;
  LibraryRig rig(LibraryRigOptions{.watchers = watchers.factory(), .walk = walks.function()});
  const LibraryRoot root = startWithRoot(rig, walks, library.path());
  ASSERT_EQ(watchers.byPath.count(root.path), 1u);
  NoFolderWatcher& watcher = *watchers.byPath.at(root.path);

  struct Case {
    QString event;
    std::optional<QString> folder;  // none: ignored
  };
  const std::vector<Case> cases = {
      {root.path + "/top.jpg", ""},
      {root.path + "/2024/trip/clip.MOV", "2024/trip"},
      {root.path + "/.hidden/a.jpg", std::nullopt},
      {root.path + "/x/@eaDir/a.jpg", std::nullopt},
      {root.path + "/Old.photoslibrary/a.jpg", std::nullopt},
      {root.path + "/Tool.APP/a.jpg", std::nullopt},
      {root.path + "/x/.a.jpg", std::nullopt},
      {root.path + "/x/notes.txt", std::nullopt},
      {root.path + "/x", std::nullopt},
      {root.path, std::nullopt},
      {root.path + "2/a.jpg", std::nullopt},
      {"/elsewhere/a.jpg", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.toStdString());
    watcher.events_.publish(c.event);
    rig.manualTimers.advanceMs(LibraryService::kTouchedFolderDebounceMs);
    ASSERT_TRUE(spinUntil([&] { return rig.service->pendingActions() == 0; }));
    spin(20);
    if (c.folder) {
      ASSERT_EQ(walks.calls.size(), 1u);
      EXPECT_EQ(walks.calls[0].second, QStringList{*c.folder});
    } else {
      EXPECT_TRUE(walks.calls.empty());
    }
    walks.calls.clear();
  }
}

// A watcher that lost events (or its folder) makes the service check the roots and read
// the whole root again.
TEST(LibraryServiceWatch, AWatcherErrorChecksTheRootsAndRescansTheWholeRoot) {
  QTemporaryDir library;
  WalkLog walks;
  FakeWatchers watchers;
  LibraryRig rig(LibraryRigOptions{.watchers = watchers.factory(), .walk = walks.function()});
  const LibraryRoot root = startWithRoot(rig, walks, library.path());

  watchers.byPath.at(root.path)->events_.publish(root.path + "/a/new.jpg");
  watchers.byPath.at(root.path)->errors_.publish(vellora::library::InotifyTree::kEventsLost);
  rig.manualTimers.advanceMs(LibraryService::kTouchedFolderDebounceMs);
  ASSERT_TRUE(scansEnded(rig, walks));
  spin(20);
  ASSERT_EQ(walks.calls.size(), 1u);
  EXPECT_EQ(walks.calls[0].second, std::nullopt);

  // The folder is gone: the check that the error starts marks it missing.
  const QString path = root.path;
  ASSERT_TRUE(QDir(path).removeRecursively());
  watchers.byPath.at(path)->errors_.publish(vellora::library::InotifyTree::kRootGone);
  ASSERT_TRUE(spinUntil([&] { return !rig.roots.currentRoots().front().available; }));
  EXPECT_EQ(rig.roots.currentRoots().front().unavailableReason,
            vellora::library::RootUnavailableReason::missing);
}

// A watcher that stopped reporting is replaced once the roots are checked; the root is read
// whole, since what changed meanwhile is unknown.
TEST(LibraryServiceWatch, AStoppedWatcherIsMadeAnew) {
  QTemporaryDir library;
  WalkLog walks;
  FakeWatchers watchers;
  LibraryRig rig(LibraryRigOptions{.watchers = watchers.factory(), .walk = walks.function()});
  const LibraryRoot root = startWithRoot(rig, walks, library.path());
  ASSERT_EQ(watchers.made[root.path], 1);

  watchers.byPath.at(root.path)->errors_.publish(vellora::library::FolderWatcher::kStopped);
  ASSERT_TRUE(spinUntil([&] { return watchers.made[root.path] == 2; }));
  rig.manualTimers.advanceMs(LibraryService::kTouchedFolderDebounceMs);
  ASSERT_TRUE(scansEnded(rig, walks));
  EXPECT_EQ(walks.calls, (decltype(walks.calls){{root.path, std::nullopt}}));

  // The new watcher is the one listened to.
  watchers.byPath.at(root.path)->events_.publish(root.path + "/b/new.jpg");
  walks.calls.clear();
  rig.manualTimers.advanceMs(LibraryService::kTouchedFolderDebounceMs);
  ASSERT_TRUE(scansEnded(rig, walks));
  EXPECT_EQ(walks.calls, (decltype(walks.calls){{root.path, QStringList{"b"}}}));
  EXPECT_EQ(watchers.made[root.path], 2);
}

// After start: a root added later is watched and scanned without a call from the code that
// added it, the roots are checked every 20 s and everything is read again every 6 h.
TEST(LibraryServiceLife, NewRootsAreWatchedAndScannedAndTheTimersRun) {
  QTemporaryDir first;
  QTemporaryDir second;
  WalkLog walks;
  FakeWatchers watchers;
  LibraryRig rig(LibraryRigOptions{.watchers = watchers.factory(), .walk = walks.function()});
  const LibraryRoot root = startWithRoot(rig, walks, first.path());
  EXPECT_EQ(rig.service->mediaAccess(), vellora::library::MediaAccess::authorized);

  const LibraryRoot added = *await(rig.roots.addRoot(second.path())).root;
  ASSERT_TRUE(scansEnded(rig, walks));
  EXPECT_EQ(walks.calls, (decltype(walks.calls){{added.path, std::nullopt}}));
  EXPECT_EQ(watchers.byPath.count(added.path), 1u);
  walks.calls.clear();

  ASSERT_TRUE(QDir(second.path()).removeRecursively());
  rig.manualTimers.advanceMs(LibraryService::kRootCheckPeriodMs);
  ASSERT_TRUE(spinUntil([&] { return !rig.roots.currentRoots().back().available; }));
  EXPECT_TRUE(rig.roots.currentRoots().front().available);
  EXPECT_EQ(rig.service->scanProgress().value().unavailableRoots, QStringList{added.displayName});
  EXPECT_TRUE(walks.calls.empty());

  rig.manualTimers.advanceMs(LibraryService::kFullRescanPeriodMs -
                             LibraryService::kRootCheckPeriodMs);
  ASSERT_TRUE(scansEnded(rig, walks));
  spin(20);
  EXPECT_EQ(walks.calls, (decltype(walks.calls){{root.path, std::nullopt}}));
}

// A watcher that cannot be made is logged; the next sync of the watchers tries again.
TEST(LibraryServiceLife, AWatcherThatDoesNotStartIsLoggedAndTriedAgain) {
  QTemporaryDir folder;
  WalkLog walks;
  int attempts = 0;
  LibraryRig rig(LibraryRigOptions{
      .watchers = [&](const QString&) -> std::unique_ptr<vellora::library::FolderWatcher> {
        if (++attempts == 1) throw vellora::library::FolderWatchError("inotify_init1: EMFILE");
        return std::make_unique<NoFolderWatcher>();
      },
      .walk = walks.function()});
  vellora::testing::LogCapture log;
  startWithRoot(rig, walks, folder.path());  // the first scan syncs the watchers again
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(log.lines.filter("vigia").size(), 1);
  EXPECT_TRUE(log.lines.contains("biblioteca: o vigia de uma pasta não ligou: FolderWatchError"))
      << log.lines.join("\n").toStdString();
  rig.service->syncWatchers();  // the root has its watcher now
  EXPECT_EQ(attempts, 2);
}
