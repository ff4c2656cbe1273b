#include "app/library/library_service.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/database/library_index_dao.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_root_store.h"
#include "app/library/root_availability.h"

#include <QFile>
#include <QStandardPaths>

#include <dirent.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

// Whether listing the folder (links not followed) gives no entry at all; none when it
// cannot be listed.
std::optional<bool> folderListsEmpty(const QString& path) {
  DIR* dir = ::opendir(QFile::encodeName(path).constData());
  if (!dir) return std::nullopt;
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

// Clears the running flag of a root check however the check ends.
struct ClearOnExit {
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

}  // namespace

bool isTrashFolderName(QStringView name) {
  return name == u".Trash" || name == u".Trashes" || name == u"$Recycle.Bin" ||
         name == u"$RECYCLE.BIN" || name.startsWith(u".Trash-");
}

bool isInTrashPath(const QString& path) {
  QString slashed = path;
  slashed.replace(u'\\', u'/');
  const QStringList segments = slashed.split(u'/', Qt::SkipEmptyParts);
  if (std::any_of(segments.begin(), segments.end(),
                  [](const QString& segment) { return isTrashFolderName(segment); })) {
    return true;
  }
  // The desktop's home trash has no dot: "$XDG_DATA_HOME/Trash" (~/.local/share/Trash).
  const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (dataHome.isEmpty() || !slashed.startsWith(u'/')) return false;
  const QString homeTrash = normalizeRootPath(dataHome + u"/Trash"_s);
  const QString normalized = normalizeRootPath(slashed);
  return normalized == homeTrash || isPathWithin(normalized, homeTrash);
}

QCoro::Task<bool> folderHasItems(database::LibraryIndexDatabase& db, QString rootId) {
  database::LibraryIndexDao dao(db);
  auto query = dao.folderHasItems(std::move(rootId));
  co_return co_await std::move(query);
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<LibraryRoot>> LibraryService::refreshRootAccess(LibraryRoot root) {
  bool available = false;
  std::optional<RootUnavailableReason> reason;
  std::optional<QString> resolvedPath;
  std::optional<QByteArray> newBookmark;

  if (!root.bookmark) {
    if (isInTrashPath(root.path)) {
      reason = RootUnavailableReason::inTrash;
    } else {
      bool detached = false;
      const bool exists = folderExists(root.path);
      if (exists) {
        auto detaching = looksDetached(root, root.path);
        detached = co_await std::move(detaching);
      }
      available = exists && !detached;
      if (!available) reason = RootUnavailableReason::missing;
    }
  } else {
    auto resolving = bookmarks_.resolve(*root.bookmark);
    const std::optional<ResolvedBookmark> resolved = co_await std::move(resolving);
    if (!resolved) {
      reason = RootUnavailableReason::missing;
    } else if (isInTrashPath(resolved->path)) {
      reason = RootUnavailableReason::inTrash;
    } else {
      const QString path = normalizeRootPath(resolved->path);
      const auto held = accessedPaths_.constFind(root.id);
      if (held != accessedPaths_.constEnd() && *held != path) {
        const QString old = *held;
        accessedPaths_.remove(root.id);
        auto stopping = bookmarks_.stopAccess(old);
        co_await std::move(stopping);
      }
      auto starting = bookmarks_.startAccess(path);
      const bool granted = co_await std::move(starting);
      if (!granted) {
        reason = RootUnavailableReason::denied;
      } else {
        accessedPaths_.insert(root.id, path);
        available = folderExists(path);
        if (!available) reason = RootUnavailableReason::missing;
        if (available) resolvedPath = path;
        if (available && resolved->stale) {
          std::optional<QString> failure;
          try {
            auto creating = bookmarks_.create(path);
            newBookmark = co_await std::move(creating);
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
  if (updated && (updated->available != root.available || updated->path != root.path)) {
    thumbnailRevision_.set(thumbnailRevision_.value() + 1);
  }
  co_return updated;
}

QCoro::Task<> LibraryService::checkRoots() {
  if (checkingRoots_) co_return;
  checkingRoots_ = true;
  ClearOnExit clear{checkingRoots_};
  try {
    const RootList snapshot = roots_.currentRoots();
    for (const LibraryRoot& root : snapshot) {
      if (root.available && folderExists(root.path) && !isInTrashPath(root.path)) {
        auto detaching = looksDetached(root, root.path);
        if (!co_await std::move(detaching)) continue;
      }
      auto refresh = refreshRootAccess(root);
      const std::optional<LibraryRoot> refreshed = co_await std::move(refresh);
      if (refreshed && refreshed->available && (!root.available || refreshed->path != root.path)) {
        rescan(root.id);  // queued behind the running actions, not awaited
      }
    }
    syncWatchers();
    publishUnavailableRoots();
  } catch (const std::exception& e) {
    core::logLine(u"biblioteca", u"falha ao conferir as raízes: "_s + core::errorTypeName(e));
  } catch (...) {
    core::logLine(u"biblioteca", u"falha ao conferir as raízes: Error"_s);
  }
}

QCoro::Task<bool> LibraryService::looksDetached(LibraryRoot root, QString path) {
  try {
    auto guarding = shouldGuardEmptyRoot(root);
    if (!co_await std::move(guarding)) co_return false;
    const std::optional<bool> empty = folderListsEmpty(path);
    if (!empty || !*empty) co_return false;
    auto counting = folderHasItems(db_, root.id);
    co_return co_await std::move(counting);
  } catch (...) {
    // An error on the way never makes a root look detached.
  }
  co_return false;
}

QCoro::Task<bool> LibraryService::shouldGuardEmptyRoot(LibraryRoot root) {
  if (root.bookmark) co_return false;
  auto reading = downloads_.downloadRoot();
  const std::optional<LibraryRoot> download = co_await std::move(reading);
  co_return !(download && download->id == root.id);
}

}  // namespace vellora::library
