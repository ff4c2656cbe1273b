#pragma once

#include "app/core/async_gate.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/database/library_index_dao.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_root.h"
#include "app/shell/preference_store.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>
#include <vector>

namespace vellora::library {

using RootList = std::vector<LibraryRoot>;

// The outcome of adding a folder: the new root, the existing root that is the same folder,
// holds it, or lies inside it, or no bookmark could be made.
struct AddRootResult {
  enum class Kind { added, alreadyAdded, insideExisting, containsExisting, bookmarkFailed };
  Kind kind = Kind::bookmarkFailed;
  std::optional<LibraryRoot> root;  // the new root, or the existing one involved

  static AddRootResult added(LibraryRoot r) { return {Kind::added, std::move(r)}; }
  static AddRootResult alreadyAdded(LibraryRoot r) { return {Kind::alreadyAdded, std::move(r)}; }
  static AddRootResult insideExisting(LibraryRoot r) {
    return {Kind::insideExisting, std::move(r)};
  }
  static AddRootResult containsExisting(LibraryRoot r) {
    return {Kind::containsExisting, std::move(r)};
  }
  static AddRootResult bookmarkFailed() { return {Kind::bookmarkFailed, std::nullopt}; }

  bool operator==(const AddRootResult&) const = default;
};

// What LibraryRootStore::updateRoot changes; absent fields stay.
struct RootUpdate {
  std::optional<QString> path = std::nullopt;
  std::optional<QByteArray> bookmark = std::nullopt;
  std::optional<bool> available = std::nullopt;
  std::optional<RootUnavailableReason> reason = std::nullopt;  // kept only while not available
  std::optional<QDateTime> lastScanAt = std::nullopt;
};

// The library's folder roots: cached in memory, backed by library_folder_model, published on
// a stream.
//
// Built once with the library-index database, the preference store, the bookmark client and
// the clock, all of which must outlive it. UI thread only. The first call of roots() loads
// the list (importing the older "desktop_library_roots" preference first); callers that come
// during that load share it, and a failed load is tried again by the next call. Every list
// handed out is a copy. The cache changes only through publish(), which addRoot, removeRoot
// and updateRoot call; rootsStream() sends each new list (never the first load).
class LibraryRootStore {
 public:
  static inline const QString kRootsPreference = QStringLiteral("desktop_library_roots");

  LibraryRootStore(database::LibraryIndexDatabase& db, shell::PreferenceStore& preferences,
                   FolderBookmarks& bookmarks, const core::Clock& clock);
  LibraryRootStore(const LibraryRootStore&) = delete;
  LibraryRootStore& operator=(const LibraryRootStore&) = delete;

  QCoro::Task<RootList> roots();
  // The cached list; empty before the first load.
  RootList currentRoots() const { return cache_.value_or(RootList()); }
  core::Stream<RootList> rootsStream() const { return stream_.stream(); }

  // Adds a folder unless it is a root already, lies inside one or holds one; the new root
  // gets a bookmark from the host and is appended to the list. Adds run one at a time, so two
  // adds of the same folder (a drop and the picker) cannot both pass the checks. Starts no
  // scan: the library service hears the new id on rootsStream().
  QCoro::Task<AddRootResult> addRoot(QString path);
  // Deletes the root's row and its items in one transaction and answers the removed item
  // ids. On failure nothing is published and the error reaches the caller.
  QCoro::Task<QStringList> removeRoot(QString rootId);
  // Writes the changes to the root's row (only what differs) and republishes; answers the
  // updated root, the unchanged root when nothing differs, or none for an unknown id.
  QCoro::Task<std::optional<LibraryRoot>> updateRoot(QString rootId, RootUpdate update);
  // Replaces the cache and sends the list on the stream.
  void publish(RootList roots);

  const QHash<QString, RootUnavailableReason>& unavailableReasons() const { return reasons_; }

 private:
  QCoro::Task<RootList> load();
  QCoro::Task<> importRootsPreference();

  database::LibraryIndexDao dao_;
  shell::PreferenceStore& preferences_;
  FolderBookmarks& bookmarks_;
  const core::Clock& clock_;
  core::Publisher<RootList> stream_;
  std::optional<RootList> cache_;
  core::SharedLoad<RootList> loading_;
  core::AsyncMutex adding_;
  QHash<QString, RootUnavailableReason> reasons_;
};

}  // namespace vellora::library
