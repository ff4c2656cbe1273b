#include "app/library/root_availability.h"
#include "app/database/library_index_dao.h"
#include "app/l10n/app/app_localizations.h"
#include "app/library/unavailable_root_notice.h"
#include "tests/app/library/library_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using vellora::database::LibraryFolderModelCompanion;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryItemRow;
using vellora::database::testing::imageRow;
using vellora::engine::MethodCall;
using vellora::engine::MethodResult;
using vellora::l10n::LocaleId;
using vellora::library::DismissedNoticeKeys;
using vellora::library::isInTrashPath;
using vellora::library::LibraryRoot;
using vellora::library::RootNotice;
using vellora::library::RootUnavailableReason;
using vellora::library::unavailableRootNotice;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// The host's bookmarks channel with the calls counted by method, and "startAccess"
// answered false while `denyAccess` is set.
struct CountingBookmarks {
  explicit CountingBookmarks(LibraryRig& rig) {
    rig.registry.setHandler(vellora::library::FolderBookmarks::kChannel,
                            [this, &rig](const MethodCall& call, MethodResult result) {
                              calls << call.method;
                              if (call.method == "startAccess" && denyAccess) {
                                result.success(false);
                                return;
                              }
                              rig.hostBookmarks.handle(call, result);
                            });
  }
  QStringList calls;
  bool denyAccess = false;
};

LibraryRoot onlyRoot(LibraryRig& rig) {
  const auto roots = rig.roots.currentRoots();
  EXPECT_EQ(roots.size(), 1u);
  return roots.empty() ? LibraryRoot() : roots.front();
}

}  // namespace

TEST(RootAvailability, TrashPaths) {
  const QString homeTrash =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
  const struct {
    QString path;
    bool inTrash;
  } cases[] = {
      {"/Volumes/Disk/.Trashes/501/Photos", true},
      {"/media/disk/.Trash-1000/files/Photos", true},
      {"/media/disk/.Trash/1000/files/Photos", true},
      {"C:\\$Recycle.Bin\\S-1-5\\Photos", true},
      {"D:\\$RECYCLE.BIN\\Photos", true},
      {homeTrash + "/files/Photos", true},
      {homeTrash, true},
      {"/media/disk/.trash/Photos", false},  // case counts
      {"/media/disk/.Trashy/Photos", false},
      {"/home/me/Trash/Photos", false},
      {homeTrash + "can/Photos", false},
      {"/home/me/Photos", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInTrashPath(c.path), c.inTrash) << c.path.toStdString();
  }
}

// A bookmarked root moved to the trash through the host is classified as in the trash by
// the periodic check, and its notice names it.
TEST(RootAvailability, ARootMovedToTheTrashIsInTheTrash) {
  LibraryRig rig;
  QTemporaryDir parent;
  ASSERT_TRUE(QDir(parent.path()).mkpath("Holiday"));
  const LibraryRoot root = *await(rig.roots.addRoot(parent.filePath("Holiday"))).root;
  EXPECT_TRUE(await(rig.service->refreshRootAccess(root))->available);
  EXPECT_EQ(rig.service->accessedPaths().value(root.id), root.path);

  const auto trashed = await(rig.media.trash({root.path}));
  ASSERT_EQ(trashed.size(), 1u);
  ASSERT_TRUE(trashed[0].has_value());
  await(rig.service->checkRoots());

  const LibraryRoot now = onlyRoot(rig);
  EXPECT_FALSE(now.available);
  EXPECT_EQ(now.unavailableReason, RootUnavailableReason::inTrash);
  EXPECT_EQ(now.path, root.path);
  EXPECT_FALSE(rig.service->accessedPaths().contains(root.id));
  EXPECT_EQ(rig.service->thumbnailRevision().value(), 1);

  const auto english = vellora::l10n::lookupAppLocalizations(LocaleId{"en", {}, {}});
  EXPECT_EQ(unavailableRootNotice(*english, rig.roots.currentRoots(), {}),
            (RootNotice{root.id + "|RootUnavailableReason.inTrash",
                        "Holiday is in the Trash. Its items stay here until it is back."}));
}

// A renamed root folder is found again by its bookmark: the root takes the new path and
// name, gets a fresh bookmark, the views are told, and the root is scanned again.
TEST(RootAvailability, ARenamedRootTakesItsNewPathAndIsRescanned) {
  std::vector<std::pair<QString, std::optional<QStringList>>> walks;
  LibraryRig rig(vellora::testing::LibraryRigOptions{
      .walk = [&](QString rootPath, std::optional<QStringList> subpaths) {
        walks.emplace_back(rootPath, subpaths);
        return vellora::library::walkRootInBackground(rootPath, subpaths);
      }});
  QTemporaryDir parent;
  ASSERT_TRUE(QDir(parent.path()).mkpath("Holiday"));
  const LibraryRoot root = *await(rig.roots.addRoot(parent.filePath("Holiday"))).root;
  await(rig.service->refreshRootAccess(root));

  ASSERT_TRUE(QDir().rename(parent.filePath("Holiday"), parent.filePath("Holiday 2024")));
  await(rig.service->checkRoots());

  const LibraryRoot now = onlyRoot(rig);
  EXPECT_TRUE(now.available);
  EXPECT_EQ(now.path, parent.filePath("Holiday 2024"));
  EXPECT_EQ(now.displayName, "Holiday 2024");
  EXPECT_NE(now.bookmark, root.bookmark);  // the stale one was made again
  EXPECT_EQ(rig.service->accessedPaths().value(root.id), now.path);
  EXPECT_EQ(rig.service->thumbnailRevision().value(), 1);
  ASSERT_TRUE(spinUntil([&] { return !walks.empty() && rig.service->pendingActions() == 0; }));
  EXPECT_EQ(walks.front().first, now.path);
  EXPECT_EQ(walks.front().second, std::nullopt);

  // Nothing changed since: the next check leaves the root alone.
  walks.clear();
  await(rig.service->checkRoots());
  spin(20);
  EXPECT_TRUE(walks.empty());
  EXPECT_EQ(rig.service->thumbnailRevision().value(), 1);
}

// Access refused by the host: denied, and the access held for the root is given back.
TEST(RootAvailability, RefusedAccessIsDeniedAndGivesTheOldAccessBack) {
  LibraryRig rig;
  CountingBookmarks host(rig);
  QTemporaryDir folder;
  const LibraryRoot root = *await(rig.roots.addRoot(folder.path())).root;
  EXPECT_TRUE(await(rig.service->refreshRootAccess(root))->available);
  ASSERT_TRUE(rig.service->accessedPaths().contains(root.id));

  host.denyAccess = true;
  host.calls.clear();
  const auto denied = await(rig.service->refreshRootAccess(onlyRoot(rig)));
  ASSERT_TRUE(denied.has_value());
  EXPECT_FALSE(denied->available);
  EXPECT_EQ(denied->unavailableReason, RootUnavailableReason::denied);
  EXPECT_FALSE(rig.service->accessedPaths().contains(root.id));
  EXPECT_EQ(host.calls, (QStringList{"resolve", "startAccess", "stopAccess"}));
}

// A root check started while one runs (the timer and a watcher error at once) does nothing.
TEST(RootAvailability, TwoChecksAtOnceRunOnePass) {
  LibraryRig rig;
  CountingBookmarks host(rig);
  QTemporaryDir parent;
  ASSERT_TRUE(QDir(parent.path()).mkpath("Gone"));
  await(rig.roots.addRoot(parent.filePath("Gone")));
  ASSERT_TRUE(QDir(parent.filePath("Gone")).removeRecursively());

  host.calls.clear();
  auto first = rig.service->checkRoots();
  auto second = rig.service->checkRoots();
  await(std::move(second));
  await(std::move(first));
  EXPECT_EQ(host.calls.count("resolve"), 1);
  EXPECT_EQ(onlyRoot(rig).unavailableReason, RootUnavailableReason::missing);

  // The next check is a pass of its own again.
  await(rig.service->checkRoots());
  EXPECT_EQ(host.calls.count("resolve"), 2);
}

// A root without a bookmark whose folder lists empty while the index holds its items looks
// like the mount point of an absent disk: missing. Not when it is the download folder's
// root, nor when it never had items.
TEST(RootAvailability, AnEmptyRootWithItemsLooksDetachedUnlessItIsTheDownloadRoot) {
  LibraryRig rig;
  QTemporaryDir folder;
  LibraryIndexDao dao(rig.libraryDb);
  const QDateTime added(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
  await(
      dao.insertFolder(LibraryFolderModelCompanion::insert("r1", folder.path(), "Disk", added, 0)));
  const LibraryRoot root = await(rig.roots.roots()).front();
  ASSERT_FALSE(root.bookmark.has_value());

  EXPECT_TRUE(await(rig.service->refreshRootAccess(root))->available);  // never had items

  await(dao.insertLibraryItems({imageRow("f:1", root.id, "a.jpg", added)}));
  EXPECT_TRUE(await(rig.service->looksDetached(root, root.path)));
  const auto missing = await(rig.service->refreshRootAccess(onlyRoot(rig)));
  EXPECT_EQ(missing->unavailableReason, RootUnavailableReason::missing);

  await(rig.preferences.setString(vellora::shell::DesktopPreferences::kDownloadFolder, root.id));
  EXPECT_FALSE(await(rig.service->shouldGuardEmptyRoot(root)));
  EXPECT_TRUE(await(rig.service->refreshRootAccess(onlyRoot(rig)))->available);
}

// The window's notice: the first unavailable root whose key was not dismissed, in the
// window's language; a root whose reason changes shows again.
TEST(UnavailableRootNotice, FirstUndismissedRootInTheWindowsLanguage) {
  auto root = [](QString id, QString name, bool available,
                 std::optional<RootUnavailableReason> reason) {
    LibraryRoot r;
    r.id = id;
    r.path = "/p/" + name;
    r.displayName = name;
    r.available = available;
    r.unavailableReason = reason;
    return r;
  };
  std::vector<LibraryRoot> roots = {
      root("a", "Fine", true, std::nullopt),
      root("b", "Disk", false, RootUnavailableReason::missing),
      root("c", "Locked", false, RootUnavailableReason::denied),
      root("d", "Old", false, std::nullopt),
  };
  const auto en = vellora::l10n::lookupAppLocalizations(LocaleId{"en", {}, {}});
  DismissedNoticeKeys dismissed;

  auto notice = unavailableRootNotice(*en, roots, dismissed);
  EXPECT_EQ(notice, (RootNotice{"b|RootUnavailableReason.missing",
                                "Disk unavailable: a disconnected disk? Its items stay here until "
                                "it is back."}));
  dismissed.add(notice->key);
  notice = unavailableRootNotice(*en, roots, dismissed);
  EXPECT_EQ(notice, (RootNotice{"c|RootUnavailableReason.denied",
                                "Locked: the system didn't allow opening the folder. Its items "
                                "stay here."}));
  dismissed.add(notice->key);
  notice = unavailableRootNotice(*en, roots, dismissed);
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(notice->key, "d|RootUnavailableReason.missing");
  dismissed.add(notice->key);
  EXPECT_EQ(unavailableRootNotice(*en, roots, dismissed), std::nullopt);

  roots[1].unavailableReason = RootUnavailableReason::denied;  // missing, then denied
  EXPECT_EQ(unavailableRootNotice(*en, roots, dismissed)->key, "b|RootUnavailableReason.denied");

  const auto de = vellora::l10n::lookupAppLocalizations(LocaleId{"de", {}, {}});
  const auto german = unavailableRootNotice(*de, roots, dismissed);
  EXPECT_EQ(german->message, de->folderAccessDenied("Disk"));
  EXPECT_NE(german->message, en->folderAccessDenied("Disk"));
}

namespace {

// A look at folders that, while held, hangs for one path, as on a network mount whose server
// went away; every other path is looked at for real. Released however the test ends.
class HangingLooks {
 public:
  explicit HangingLooks(QString hungPath) : hungPath_(std::move(hungPath)) {}
  ~HangingLooks() { release(); }

  vellora::library::FolderLookFunction function() {
    return [this](const QString& path) {
      if (path == hungPath_) {
        std::unique_lock lock(mutex_);
        if (holding_) ++hungCalls_;
        released_.wait(lock, [this] { return !holding_; });
      }
      return vellora::library::lookAtFolder(path);
    };
  }
  void hold() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }
  int hungCalls() {
    const std::lock_guard lock(mutex_);
    return hungCalls_;
  }

 private:
  QString hungPath_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false;
  int hungCalls_ = 0;
};

}  // namespace

// A root whose folder stops answering: the check gives up on it after the bound and counts it
// unavailable, while the UI thread runs on and the other root is checked as usual. Later checks
// do not pile more hung calls onto it; once it answers again it is back and read again.
TEST(RootAvailability, AFolderThatDoesNotAnswerIsUnavailableWithinTheBound) {
  QTemporaryDir parent;
  ASSERT_TRUE(QDir(parent.path()).mkpath("Network"));
  ASSERT_TRUE(QDir(parent.path()).mkpath("Local"));
  HangingLooks hung(parent.filePath("Network"));
  LibraryRig stalled(
      vellora::testing::LibraryRigOptions{.looks = {.look = hung.function(), .boundMs = 300}});
  const LibraryRoot root = *await(stalled.roots.addRoot(parent.filePath("Network"))).root;
  const LibraryRoot other = *await(stalled.roots.addRoot(parent.filePath("Local"))).root;
  ASSERT_TRUE(root.available);
  hung.hold();

  // The UI thread's own timer keeps ticking while the look hangs.
  int ticks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
  probe.start(10);
  QElapsedTimer stopwatch;
  stopwatch.start();
  await(stalled.service->checkRoots());
  EXPECT_GE(stopwatch.elapsed(), 300);
  EXPECT_GE(ticks, 10);
  EXPECT_EQ(hung.hungCalls(), 1);

  auto byId = [&](const QString& id) {
    for (const LibraryRoot& r : stalled.roots.currentRoots()) {
      if (r.id == id) return r;
    }
    return LibraryRoot();
  };
  EXPECT_FALSE(byId(root.id).available);
  EXPECT_EQ(byId(root.id).unavailableReason, RootUnavailableReason::missing);
  EXPECT_TRUE(byId(other.id).available);
  EXPECT_EQ(stalled.service->scanProgress().value().unavailableRoots, QStringList{"Network"});

  // The look is still out: the next check does not make another, and keeps the root away.
  await(stalled.service->checkRoots());
  EXPECT_EQ(hung.hungCalls(), 1);
  EXPECT_FALSE(byId(root.id).available);

  // The mount answers again: the look still out ends, and the next check brings the root back.
  hung.release();
  ASSERT_TRUE(spinUntil([&] {
    await(stalled.service->checkRoots());
    return byId(root.id).available;
  }));
  EXPECT_TRUE(stalled.service->scanProgress().value().unavailableRoots.isEmpty());
}
