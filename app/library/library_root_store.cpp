/*
 * Keeps the database, the cached list and the stream in step. Each change first waits for roots(),
 * so that the cache is filled, then writes to the database, and only after the write takes the
 * current list again, edits that copy and publishes it. A write that throws therefore leaves the
 * cached list as it was. The reasons for unavailable roots live only in memory, in reasons_, and
 * are joined to the rows when the list is loaded.
 */
#include "app/library/library_root_store.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/random_hex_id.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

// The older preference's text is not JSON.
class RootsPreferenceFormatError : public std::runtime_error {
 public:
  RootsPreferenceFormatError() : std::runtime_error("roots preference is not JSON") {}
};

// Only text that does not parse throws. Empty text or JSON that is not an array gives no roots,
// and an entry that fromJson() rejects is dropped without losing the others.
std::vector<LibraryRoot> decodeRootsPreference(const QString& text) {
  std::vector<LibraryRoot> roots;
  if (text.isEmpty()) return roots;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) throw RootsPreferenceFormatError();
  if (!doc.isArray()) return roots;
  for (const QJsonValue& entry : doc.array()) {
    if (auto root = LibraryRoot::fromJson(entry)) roots.push_back(std::move(*root));
  }
  return roots;
}

}  // namespace

LibraryRootStore::LibraryRootStore(database::LibraryIndexDatabase& db,
                                   shell::PreferenceStore& preferences, FolderBookmarks& bookmarks,
                                   const core::Clock& clock)
    : dao_(db), preferences_(preferences), bookmarks_(bookmarks), clock_(clock) {}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<RootList> LibraryRootStore::roots() {
  if (cache_) {
    // A copy first: QCoro's co_return moves from any non-const lvalue it is given.
    RootList copy = *cache_;
    co_return copy;
  }
  // The cache is still empty while a load runs, so callers arriving then must join it here;
  // separate loads could import the same entries twice.
  auto shared = loading_.run([this] { return load(); });
  co_return co_await std::move(shared);
}

QCoro::Task<RootList> LibraryRootStore::load() {
  // Must finish before the query below, or the imported folders would be absent from the list that
  // gets cached.
  auto imported = importRootsPreference();
  co_await std::move(imported);
  auto query = dao_.queryAllFolders();
  const std::vector<database::LibraryFolderRow> rows = co_await std::move(query);
  RootList loaded;
  loaded.reserve(rows.size());
  for (const auto& row : rows) loaded.push_back(LibraryRoot::fromRow(row, reasons_));
  // Set directly and not through publish(), so loading sends nothing on the stream; the caller
  // gets the list as its result.
  cache_ = loaded;
  co_return loaded;
}

QCoro::Task<> LibraryRootStore::importRootsPreference() {
  std::optional<QString> text;
  bool readFailed = false;
  try {
    auto read = preferences_.getString(kRootsPreference);
    text = co_await std::move(read);
  } catch (const std::exception& e) {
    core::logLine(u"biblioteca",
                  u"falha ao ler a preferência antiga das raízes: "_s + core::errorTypeName(e));
    readFailed = true;
  }
  // After a failed read the preference is left in place for a later load, and this load goes on
  // with the rows already stored.
  if (readFailed || !text) co_return;

  std::vector<LibraryRoot> entries;
  try {
    entries = decodeRootsPreference(*text);
  } catch (const RootsPreferenceFormatError&) {
    core::logLine(u"biblioteca", u"a preferência antiga das raízes não era legível"_s);
  }
  if (!entries.empty()) {
    auto query = dao_.queryAllFolders();
    const std::vector<database::LibraryFolderRow> rows = co_await std::move(query);
    QSet<QString> ids;
    for (const auto& row : rows) ids.insert(row.id);
    // New roots follow the stored ones: with 2 rows, the first two imported entries get positions
    // 2 and 3. A skipped entry uses no position.
    qint64 position = static_cast<qint64>(rows.size());
    for (const LibraryRoot& root : entries) {
      // Makes the import repeatable: if an insert throws halfway, the next attempt passes over the
      // entries already stored.
      if (ids.contains(root.id)) continue;
      auto row = database::LibraryFolderModelCompanion::insert(root.id, root.path, root.displayName,
                                                               root.addedAt, position);
      row.bookmark = root.bookmark;
      auto insert = dao_.insertFolder(row);
      co_await std::move(insert);
      // Also catches an id that appears twice in the preference; the first entry wins.
      ids.insert(root.id);
      ++position;
    }
  }
  // Reached only once every insert has succeeded. Text that did not parse or held no usable entry
  // is removed too, so it is not read again on later loads.
  auto removed = preferences_.removePreference(kRootsPreference);
  co_await std::move(removed);
}

QCoro::Task<AddRootResult> LibraryRootStore::addRoot(QString path) {
  // Adds run one at a time, the lock held until the new root is published: two adds of one
  // folder (a drop and the picker) must not both pass the checks before either is stored.
  auto locking = adding_.lock();
  core::AsyncMutex::Lock lock = co_await std::move(locking);

  const QString normalized = normalizeRootPath(path);
  auto loaded = roots();
  const RootList current = co_await std::move(loaded);
  for (const LibraryRoot& root : current) {
    // Stored paths are normalised again because imported ones are kept as the preference had them.
    const QString existing = normalizeRootPath(root.path);
    if (existing == normalized) co_return AddRootResult::alreadyAdded(root);
    if (isPathWithin(normalized, existing)) co_return AddRootResult::insideExisting(root);
    if (isPathWithin(existing, normalized)) co_return AddRootResult::containsExisting(root);
  }

  QByteArray bookmark;
  std::optional<QString> bookmarkError;
  try {
    auto create = bookmarks_.create(normalized);
    // Only a FolderBookmarkException becomes a result; other errors reach the caller. Nothing has
    // been stored yet in either case.
    bookmark = co_await std::move(create);
  } catch (const FolderBookmarkException& e) {
    bookmarkError = e.message();
  }
  if (bookmarkError) {
    core::logLine(u"biblioteca", u"o bookmark da pasta não foi criado ("_s + *bookmarkError + u')');
    co_return AddRootResult::bookmarkFailed();
  }

  qint64 position = 0;
  // One past the highest position, not the count: positions 0, 1 and 4 give 5, where the count
  // would give 3 and place the new root before the last. An empty list gives 0.
  for (const LibraryRoot& root : current) position = std::max(position, root.position + 1);

  LibraryRoot root;
  root.id = randomHexId();
  root.path = normalized;
  root.displayName = displayNameForPath(normalized);
  root.bookmark = bookmark;
  root.addedAt = clock_.now().toUTC();
  root.position = position;

  auto row = database::LibraryFolderModelCompanion::insert(root.id, root.path, root.displayName,
                                                           root.addedAt, root.position);
  row.bookmark = root.bookmark;
  auto insert = dao_.insertFolder(row);
  co_await std::move(insert);

  // `current` was taken before the waits for the bookmark and the insert; using it here would undo
  // a removal or update published meanwhile.
  RootList next = currentRoots();
  next.push_back(root);
  publish(std::move(next));
  co_return AddRootResult::added(root);
}

QCoro::Task<QStringList> LibraryRootStore::removeRoot(QString rootId) {
  auto loaded = roots();
  co_await std::move(loaded);
  auto deletion = dao_.deleteFolderWithItems(rootId);
  const QStringList itemIds = co_await std::move(deletion);
  // Forgotten only after the delete succeeded, so a root that could not be deleted keeps its
  // reason.
  reasons_.remove(rootId);
  // The list as it is now: a root updated while the delete ran keeps its update.
  RootList next = currentRoots();
  std::erase_if(next, [&](const LibraryRoot& r) { return r.id == rootId; });
  publish(std::move(next));
  co_return itemIds;
}

QCoro::Task<std::optional<LibraryRoot>> LibraryRootStore::updateRoot(QString rootId,
                                                                     RootUpdate update) {
  auto loaded = roots();
  const RootList current = co_await std::move(loaded);
  const auto found = std::find_if(current.begin(), current.end(),
                                  [&](const LibraryRoot& r) { return r.id == rootId; });
  if (found == current.end()) co_return std::nullopt;
  // Refers to this call's own copy of the list, so it stays valid across the write below even if
  // the cache is replaced.
  const LibraryRoot& old = *found;

  LibraryRootChanges changes;
  std::optional<QString> newDisplayName;
  if (update.path) {
    const QString normalized = normalizeRootPath(*update.path);
    changes.path = normalized;
    // The name is derived again only when the folder really changes. Passing "/photos/" for a root
    // at "/photos" keeps a display name that differs from the last segment.
    if (normalized != normalizeRootPath(old.path)) {
      newDisplayName = displayNameForPath(normalized);
      changes.displayName = newDisplayName;
    }
  }
  if (update.available) {
    if (*update.available) {
      reasons_.remove(rootId);
      // Needed because copyWith() would otherwise carry the old reason over to an available root.
      changes.clearReason = true;
    } else if (update.reason) {
      reasons_.insert(rootId, *update.reason);
      changes.unavailableReason = update.reason;
    }
  }
  changes.bookmark = update.bookmark;
  changes.available = update.available;
  changes.lastScanAt = update.lastScanAt;
  const LibraryRoot next = old.copyWith(changes);
  // Nothing is written or published when the values match, so repeating an update does not wake
  // the stream's listeners.
  if (next == old) co_return old;

  // The reason is not part of the row; it is kept in reasons_ and in the cached root.
  database::LibraryFolderModelCompanion row;
  if (changes.path) row.path = *changes.path;
  if (newDisplayName) row.displayName = *newDisplayName;
  if (update.bookmark) row.bookmark = std::optional<QByteArray>(*update.bookmark);
  if (update.available) row.available = *update.available;
  if (update.lastScanAt) row.lastScanAt = std::optional<QDateTime>(update.lastScanAt->toUTC());
  auto written = dao_.updateFolder(rootId, row);
  co_await std::move(written);

  RootList list = currentRoots();
  const auto place =
      std::find_if(list.begin(), list.end(), [&](const LibraryRoot& r) { return r.id == rootId; });
  if (place == list.end()) co_return std::nullopt;  // removed while the write ran
  *place = next;
  publish(std::move(list));
  co_return next;
}

void LibraryRootStore::publish(RootList roots) {
  // The cache is set before the stream is told, so a listener that calls currentRoots() at once
  // sees the new list.
  cache_ = roots;
  stream_.publish(roots);
}

}  // namespace vellora::library
