/*
 * Decides whether each library root can be used now and keeps that answer in the root store. A
 * check looks at the folder with a time limit, and a root that is gone, in a trash or an empty
 * mount point goes through a refresh, which resolves its bookmark, takes or releases folder access
 * and writes the result. Roots that come back or move are then rescanned and the watchers brought
 * in line. The map of accessed paths is shared by these steps and must name just the paths whose
 * access is held.
 */
#include "app/library/library_service.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/database/library_index_dao.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_root_store.h"
#include "app/library/root_availability.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

// Clears the running flag of a root check however the check ends.
struct ClearOnExit {
  bool& flag;
  // Runs when the coroutine's frame unwinds, so an early end or an error cannot leave the flag set
  // and block all later checks.
  ~ClearOnExit() { flag = false; }
};

}  // namespace

bool isTrashFolderName(QStringView name) {
  return name == u".Trash" || name == u".Trashes" || name == u"$Recycle.Bin" ||
         name == u"$RECYCLE.BIN" || name.startsWith(u".Trash-");
}

bool isInTrashPath(const QString& path) {
  // Backslashes become slashes first, so that "C:\$Recycle.Bin\x" splits into segments like any
  // other path. A name counts at any depth: "/media/usb/.Trash-1000/pics" is in a trash.
  QString slashed = path;
  slashed.replace(u'\\', u'/');
  const QStringList segments = slashed.split(u'/', Qt::SkipEmptyParts);
  if (std::any_of(segments.begin(), segments.end(),
                  [](const QString& segment) { return isTrashFolderName(segment); })) {
    return true;
  }
  // The desktop's home trash has no dot: "$XDG_DATA_HOME/Trash" (~/.local/share/Trash).
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Only absolute paths with a leading slash can lie in the home trash; a drive path has been
  // judged by its segments alone.
  if (dataHome.isEmpty() || !slashed.startsWith(u'/')) return false;
  const QString homeTrash = normalizeRootPath(dataHome + u"/Trash"_s);
  const QString normalized = normalizeRootPath(slashed);
  // The trash folder itself counts as well as what lies below it.
  return normalized == homeTrash || isPathWithin(normalized, homeTrash);
}

QCoro::Task<bool> folderHasItems(database::LibraryIndexDatabase& db, QString rootId) {
  database::LibraryIndexDao dao(db);
  auto query = dao.folderHasItems(std::move(rootId));
  co_return co_await std::move(query);
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<FolderLook>> LibraryService::lookAt(QString path) {
  // The job gets its own copies of the look function and the path, so a look that outlasts the
  // wait does not depend on this call.
  auto looking =
      bounded_.runOnThread(u"look "_s + path, [look = look_, path] { return look(path); });
  co_return co_await std::move(looking);
}

QCoro::Task<bool> LibraryService::detachedBy(LibraryRoot root, FolderLook look) {
  try {
    // An unknown listing is not taken as empty; only a folder known to list nothing goes on to the
    // questions below.
    if (!look.isFolder || look.listsEmpty != true) co_return false;
    auto guarding = shouldGuardEmptyRoot(root);
    if (!co_await std::move(guarding)) co_return false;
    // An empty folder is suspicious only when the index holds items for it; a root that never had
    // any stays available.
    auto counting = folderHasItems(db_, root.id);
    co_return co_await std::move(counting);
  } catch (...) {
    // An error on the way never makes a root look detached.
  }
  co_return false;
}

QCoro::Task<bool> LibraryService::folderIsThere(LibraryRoot root, QString path) {
  auto looking = lookAt(path);
  const std::optional<FolderLook> look = co_await std::move(looking);
  // No answer in time and no folder are the same here: the root cannot be used now.
  if (!look || !look->isFolder) co_return false;
  auto detaching = detachedBy(std::move(root), *look);
  co_return !co_await std::move(detaching);
}

QCoro::Task<std::optional<LibraryRoot>> LibraryService::refreshRootAccess(LibraryRoot root) {
  bool available = false;
  std::optional<RootUnavailableReason> reason;
  std::optional<QString> resolvedPath;
  std::optional<QByteArray> newBookmark;

  if (!root.bookmark) {
    // A folder in a trash may still exist and be readable, so this is asked before the look, which
    // would find it available.
    if (isInTrashPath(root.path)) {
      reason = RootUnavailableReason::inTrash;
    } else {
      auto checking = folderIsThere(root, root.path);
      available = co_await std::move(checking);
      if (!available) reason = RootUnavailableReason::missing;
    }
  } else {
    auto resolving = bounded_.run(u"resolve "_s + root.id, [this, bookmark = *root.bookmark] {
      return bookmarks_.resolve(bookmark);
    });
    const std::optional<std::optional<ResolvedBookmark>> answer = co_await std::move(resolving);
    // Two levels of none meet here: the outer means no answer in time, the inner that the bookmark
    // led nowhere. Both make the root missing.
    const std::optional<ResolvedBookmark> resolved = answer ? *answer : std::nullopt;
    if (!resolved) {
      reason = RootUnavailableReason::missing;
    } else if (isInTrashPath(resolved->path)) {
      reason = RootUnavailableReason::inTrash;
    } else {
      const QString path = normalizeRootPath(resolved->path);
      const auto held = accessedPaths_.constFind(root.id);
      // The bookmark now leads elsewhere, say from /media/a to /media/b, so access to the old path
      // is given up before the new one is asked for. The path is copied first, as the removal
      // invalidates the iterator.
      if (held != accessedPaths_.constEnd() && *held != path) {
        const QString old = *held;
        accessedPaths_.remove(root.id);
        auto stopping = bookmarks_.stopAccess(old);
        co_await std::move(stopping);
      }
      auto starting =
          bounded_.run(u"access "_s + path, [this, path] { return bookmarks_.startAccess(path); });
      const std::optional<bool> granted = co_await std::move(starting);
      if (!granted) {
        reason = RootUnavailableReason::missing;  // no answer in time
      } else if (!*granted) {
        reason = RootUnavailableReason::denied;
      } else {
        // Recorded before the folder is looked at, so that the release further down finds the path
        // if the look fails.
        accessedPaths_.insert(root.id, path);
        auto checking = folderIsThere(root, path);
        available = co_await std::move(checking);
        if (!available) reason = RootUnavailableReason::missing;
        if (available) resolvedPath = path;
        // A bookmark that led to an empty stand-in is not made again for it: the volume's own
        // folder is what it must find when it is back.
        if (available && resolved->stale) {
          std::optional<QString> failure;
          try {
            auto creating =
                bounded_.run(u"create "_s + path, [this, path] { return bookmarks_.create(path); });
            newBookmark = co_await std::move(creating);
            // Without a new bookmark the root stays available with the old one; the failure is
            // only logged.
            if (!newBookmark) failure = u"timeout"_s;
          } catch (const FolderBookmarkException& e) {
            failure = e.message();
          }
          if (failure) {
            core::logLine(u"biblioteca",
                          u"o bookmark envelhecido não foi refeito ("_s + *failure + u')');
          }
        }
      }
    }
    // Reached for each way of being unavailable, including access held from an earlier refresh, so
    // that an unusable root keeps no access. The entry leaves the map before the wait, and code
    // running meanwhile does not see it as held.
    if (!available) {
      if (const auto held = accessedPaths_.constFind(root.id); held != accessedPaths_.constEnd()) {
        const QString old = *held;
        accessedPaths_.remove(root.id);
        auto stopping = bookmarks_.stopAccess(old);
        co_await std::move(stopping);
      }
    }
  }

  RootUpdate update;
  update.path = resolvedPath;
  update.bookmark = newBookmark;
  update.available = available;
  update.reason = reason;
  auto updating = roots_.updateRoot(root.id, update);
  const std::optional<LibraryRoot> updated = co_await std::move(updating);
  // Compared with the root as it was passed in: a changed availability or path can change which
  // thumbnails can be made, so the revision goes up by one. A refresh that changes neither leaves
  // it alone.
  if (updated && (updated->available != root.available || updated->path != root.path)) {
    thumbnailRevision_.set(thumbnailRevision_.value() + 1);
  }
  co_return updated;
}

QCoro::Task<> LibraryService::checkRoots() {
  if (checkingRoots_) co_return;
  // Set before the first suspension, so a check that starts while this one waits returns at once.
  checkingRoots_ = true;
  ClearOnExit clear{checkingRoots_};
  try {
    // Kept for the whole loop, because the refreshes inside it update the store while the loop is
    // suspended.
    const RootList snapshot = roots_.currentRoots();
    for (const LibraryRoot& root : snapshot) {
      // The cheap path for a root that seems fine: one look, and no bookmark call if its folder is
      // there and not detached. A root already unavailable skips the look and is refreshed, which
      // is how it comes back.
      if (root.available && !isInTrashPath(root.path)) {
        auto looking = lookAt(root.path);
        const std::optional<FolderLook> look = co_await std::move(looking);
        if (look && look->isFolder) {
          auto detaching = detachedBy(root, *look);
          if (!co_await std::move(detaching)) continue;
        }
      }
      auto refresh = refreshRootAccess(root);
      const std::optional<LibraryRoot> refreshed = co_await std::move(refresh);
      // Only a root that has come back or has a new path is read again; one that merely passed the
      // refresh is not.
      if (refreshed && refreshed->available && (!root.available || refreshed->path != root.path)) {
        rescan(root.id, WholeScan::catchUp);  // queued behind the running actions, not awaited
      }
    }
    // Once, after the loop, so that the watchers follow the states and paths of all roots as just
    // refreshed.
    syncWatchers();
    publishUnavailableRoots();
  } catch (const std::exception& e) {
    core::logLine(u"biblioteca", u"falha ao conferir as raízes: "_s + core::errorTypeName(e));
  } catch (...) {
    core::logLine(u"biblioteca", u"falha ao conferir as raízes: Error"_s);
  }
}

QCoro::Task<bool> LibraryService::looksDetached(LibraryRoot root, QString path) {
  auto looking = lookAt(path);
  const std::optional<FolderLook> look = co_await std::move(looking);
  // Silence is no proof of an absent volume, so it answers false, unlike folderIsThere, which
  // treats it as not there.
  if (!look) co_return false;
  auto detaching = detachedBy(std::move(root), *look);
  co_return co_await std::move(detaching);
}

QCoro::Task<bool> LibraryService::shouldGuardEmptyRoot(LibraryRoot root) {
  // Bookmarked roots are guarded too: the bookmark of a folder on an unplugged volume may
  // lead to the empty mount point left at its path.
  auto reading = downloads_.downloadRoot();
  const std::optional<LibraryRoot> download = co_await std::move(reading);
  // The download folder may be empty for good reason, so it alone is exempt; with no download root
  // every root is guarded.
  co_return !(download && download->id == root.id);
}

}  // namespace vellora::library
