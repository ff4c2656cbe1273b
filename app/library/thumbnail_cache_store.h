#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vellora::library {

// Yields the folder that holds the thumbnails (it need not exist yet); throws when the platform
// has no cache folder.
using ThumbnailFolderHook = std::function<QString()>;

// Thumbnail file names, relative to the cache folder, "/" as separator.
QString sanitizeThumbnailKey(const QString& key);
QString thumbnailShard(const QString& key);
QString thumbnailFileBase(const QString& key, int size);
bool isJpegData(const QByteArray& bytes);

struct ThumbnailCacheEntry {
  qint64 size = 0;
  qint64 lastUseMs = 0;
  qint64 order = 0;  // insertion order: "index.json" is written in it
};

struct ThumbnailFolderFile {
  QString name;  // relative to the folder
  qint64 size = 0;
  qint64 modifiedMs = 0;
};

// Lists every ".jpg" and ".png" below `folder` (links are not followed), with one status read
// per file, and deletes the ".tmp" files a crash left behind mid-write. A folder that does not
// exist gives an empty list.
std::vector<ThumbnailFolderFile> scanThumbnailFolder(const QString& folder);

// The last-use times stored in "index.json"; anything unreadable gives an empty map.
QHash<QString, qint64> readThumbnailIndexFile(const QString& folder);

// The thumbnail cache's bookkeeping and file work: the index of stored files with their sizes
// and last uses, the byte total, and every read, write and delete in the cache folder.
//
// Blocking and single-threaded: the disk cache makes every call on its one file worker, in
// the order its own callers came, so a write, a removal and a clearing of one key take effect
// in that order and the index always describes what the folder will hold. Times come in from
// the caller, taken when the call was made.
class ThumbnailCacheStore {
 public:
  ThumbnailCacheStore(ThumbnailFolderHook hook, qint64 limitBytes);
  ThumbnailCacheStore(const ThumbnailCacheStore&) = delete;
  ThumbnailCacheStore& operator=(const ThumbnailCacheStore&) = delete;

  bool contains(const QString& key, int size);
  // Stores one thumbnail and trims when the total went over the limit. Answers whether the
  // index took it (and so holds changes "index.json" does not have yet).
  bool write(const QString& key, int size, const QByteArray& bytes, qint64 nowMs);
  // The bytes, or a null array on a miss; a hit is a use at `nowMs`.
  QByteArray read(const QString& key, int size, qint64 nowMs);
  void remove(const QStringList& keys);
  // Deletes every indexed file and saves the empty index.
  void clear();
  // A new limit (already checked by the caller); trims and saves when the total is over it.
  // Answers whether it saved.
  bool setLimit(qint64 bytes);
  qint64 totalBytes();
  // Writes "index.json" when something changed since the last save.
  void saveIndex();

  // The folder listings made so far (one per run unless the load failed). Any thread.
  int folderListings() const { return listings_.load(); }

 private:
  bool openFolder();
  void ensureIndex();
  QString path(const QString& name) const;
  void enter(const QString& name, qint64 size, qint64 nowMs);
  void dropEntry(const QString& name);
  void trim();
  static void deleteFile(const QString& path);

  ThumbnailFolderHook hook_;
  qint64 limit_;
  std::optional<QString> folder_;
  std::optional<QHash<QString, ThumbnailCacheEntry>> index_;
  qint64 total_ = 0;
  qint64 nextOrder_ = 0;
  bool changed_ = false;
  std::atomic<int> listings_{0};
};

}  // namespace vellora::library
