#include "app/library/inotify_folder_watcher.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/inotify.h>

#include <cstring>
#include <vector>

using vellora::library::FolderWatcher;
using vellora::library::InotifyFolderWatcher;
using vellora::library::InotifyTree;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

void writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

// Everything one watcher reported.
struct Reports {
  explicit Reports(const InotifyFolderWatcher& watcher)
      : events(watcher.events().listen([this](const QString& p) { paths << p; })),
        errorsSub(watcher.errors().listen([this](const QString& e) { errors << e; })) {}
  QStringList paths;
  QStringList errors;
  vellora::core::Subscription events;
  vellora::core::Subscription errorsSub;
};

}  // namespace

// Folders that appear while the watcher runs are watched at once, and files that were put in
// them before their watch was in place are reported all the same.
TEST(InotifyFolderWatcher, NewFoldersAreWatchedAndTheirFirstFilesReported) {
  QTemporaryDir root;
  InotifyFolderWatcher watcher(root.path());
  Reports reports(watcher);

  writeFile(root.filePath("2024/trip/a.jpg"));  // both folders and the file in one go
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("2024/trip/a.jpg")); }));
  writeFile(root.filePath("2024/trip/b.jpg"));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("2024/trip/b.jpg")); }));

  // A folder moved in with its files: the files are reported, and it is watched too.
  QTemporaryDir outside;
  writeFile(outside.filePath("moved/c.jpg"));
  ASSERT_TRUE(QDir().rename(outside.filePath("moved"), root.filePath("moved")));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("moved/c.jpg")); }));
  writeFile(root.filePath("moved/d.jpg"));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("moved/d.jpg")); }));

  const qsizetype before = reports.paths.size();
  QFile::remove(root.filePath("2024/trip/a.jpg"));
  ASSERT_TRUE(spinUntil(
      [&] { return reports.paths.mid(before).contains(root.filePath("2024/trip/a.jpg")); }));
  EXPECT_TRUE(reports.errors.isEmpty());
}

// A folder carried off (to the trash, out of the root, or to another name) takes its files
// away without an event for each: the watcher says so, so that the whole root is read again.
// A hidden folder going away is no loss.
TEST(InotifyFolderWatcher, AFolderMovedAwayIsAnError) {
  QTemporaryDir root;
  QTemporaryDir outside;
  writeFile(root.filePath("trip/a.jpg"));
  writeFile(root.filePath("album/b.jpg"));
  writeFile(root.filePath(".cache/c.jpg"));
  InotifyFolderWatcher watcher(root.path());
  Reports reports(watcher);
  spin(50);

  ASSERT_TRUE(QDir().rename(root.filePath(".cache"), outside.filePath("cache")));
  writeFile(root.filePath("marker.jpg"));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("marker.jpg")); }));
  EXPECT_TRUE(reports.errors.isEmpty());

  ASSERT_TRUE(QDir().rename(root.filePath("trip"), outside.filePath("trip")));
  ASSERT_TRUE(spinUntil([&] { return !reports.errors.isEmpty(); }));
  EXPECT_EQ(reports.errors, QStringList{InotifyTree::kFolderMovedAway});

  ASSERT_TRUE(QDir().rename(root.filePath("album"), root.filePath("album 2024")));
  ASSERT_TRUE(spinUntil([&] { return reports.errors.size() == 2; }));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("album 2024/b.jpg")); }));
}

// Folders that existed before the watcher are watched; hidden folders, NAS thumbnail folders
// and bundles never are. A file changed while the first watches were still being added is
// reported from the listing.
TEST(InotifyFolderWatcher, ExistingFoldersAreWatchedAndSkippedOnesNever) {
  QTemporaryDir root;
  for (const char* folder : {"old/deep", ".hidden", "@eaDir", "Lib.photoslibrary"}) {
    ASSERT_TRUE(QDir(root.path()).mkpath(folder));
  }
  InotifyFolderWatcher watcher(root.path());
  Reports reports(watcher);

  writeFile(root.filePath("old/deep/a.jpg"));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("old/deep/a.jpg")); }));

  writeFile(root.filePath(".hidden/b.jpg"));
  writeFile(root.filePath("@eaDir/c.jpg"));
  writeFile(root.filePath("Lib.photoslibrary/d.jpg"));
  writeFile(root.filePath("new.app/e.jpg"));
  writeFile(root.filePath("last.jpg"));  // reported after all of the above, were they reported
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(root.filePath("last.jpg")); }));
  spin(50);
  for (const QString& path : reports.paths) {
    EXPECT_FALSE(path.contains("hidden") || path.contains("eaDir") ||
                 path.contains("photoslibrary") || path.contains("new.app"))
        << path.toStdString();
  }
}

// The folder itself going away is an error: its paths no longer hold.
TEST(InotifyFolderWatcher, TheRootGoingAwayIsAnError) {
  QTemporaryDir parent;
  ASSERT_TRUE(QDir(parent.path()).mkpath("photos/sub"));
  InotifyFolderWatcher watcher(parent.filePath("photos"));
  Reports reports(watcher);
  ASSERT_TRUE(QDir().rename(parent.filePath("photos"), parent.filePath("renamed")));
  ASSERT_TRUE(spinUntil([&] { return reports.errors.size() == 2; }));
  EXPECT_EQ(reports.errors, (QStringList{InotifyTree::kRootGone, FolderWatcher::kStopped}));

  EXPECT_THROW(InotifyFolderWatcher(parent.filePath("photos")), vellora::library::FolderWatchError);
}

// A root that is a link to its folder is watched through the link; links below it are not
// followed.
TEST(InotifyFolderWatcher, ARootLinkIsFollowedAndLinksBelowItAreNot) {
  QTemporaryDir parent;
  ASSERT_TRUE(QDir(parent.path()).mkpath("real/sub"));
  ASSERT_TRUE(QDir(parent.path()).mkpath("elsewhere"));
  ASSERT_TRUE(QFile::link(parent.filePath("real"), parent.filePath("link")));
  ASSERT_TRUE(QFile::link(parent.filePath("elsewhere"), parent.filePath("real/sub/out")));
  InotifyFolderWatcher watcher(parent.filePath("link"));
  Reports reports(watcher);
  spin(50);

  writeFile(parent.filePath("elsewhere/x.jpg"));
  writeFile(parent.filePath("real/sub/a.jpg"));
  ASSERT_TRUE(spinUntil([&] { return reports.paths.contains(parent.filePath("link/sub/a.jpg")); }));
  spin(50);
  EXPECT_FALSE(reports.paths.join(' ').contains("x.jpg"));
}

// The kernel drops events when its queue is full and says so once: the tree reports that
// events were lost, so that the whole root is read again.
TEST(InotifyTree, AnOverflowOfTheEventQueueIsAnError) {
  QTemporaryDir root;
  InotifyTree tree(root.path());
  QStringList events;
  QStringList errors;
  const InotifyTree::Sink sink{[&](const QString& p) { events << p; },
                               [&](const QString& e) { errors << e; }};

  std::vector<char> buffer(sizeof(inotify_event));
  inotify_event overflow{};
  overflow.wd = -1;
  overflow.mask = IN_Q_OVERFLOW;
  std::memcpy(buffer.data(), &overflow, sizeof overflow);
  tree.handleEvents(buffer.data(), buffer.size(), sink);

  EXPECT_EQ(errors, QStringList{InotifyTree::kEventsLost});
  EXPECT_TRUE(events.isEmpty());
}
