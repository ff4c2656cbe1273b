#pragma once

#include "app/core/clock.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

namespace vellora::library {

// Yields the folder that holds the thumbnails (it need not exist yet); throws when the platform
// has no cache folder.
using ThumbnailFolderHook = std::function<QString()>;

// The app-wide hook the app's entry sets before any service is built. A cache copies it when it
// is made; without it the cache stores nothing.
void setThumbnailFolderHook(ThumbnailFolderHook hook);
ThumbnailFolderHook thumbnailFolderHook();

// The platform's application cache folder followed by "/thumbs".
QString platformThumbnailFolder();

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

// Lists every ".jpg" and ".png" below `folder` (links are not followed) and deletes the ".tmp"
// files a crash left behind mid-write. A folder that does not exist gives an empty list.
std::vector<ThumbnailFolderFile> scanThumbnailFolder(const QString& folder);

// The last-use times stored in "index.json"; anything unreadable gives an empty map.
QHash<QString, qint64> readThumbnailIndexFile(const QString& folder);

// Thumbnails of library items as files under a byte limit, least recently used out first.
// Runs on the UI thread; only the first listing of the folder runs on a background thread.
class ThumbnailDiskCache {
 public:
  static constexpr qint64 kDefaultLimitBytes = 2'147'483'648LL;
  static constexpr int kSaveDelayMs = 60'000;

  explicit ThumbnailDiskCache(core::Clock& clock);
  ~ThumbnailDiskCache();
  ThumbnailDiskCache(const ThumbnailDiskCache&) = delete;
  ThumbnailDiskCache& operator=(const ThumbnailDiskCache&) = delete;

  qint64 limitBytes() const { return limit_; }

  QCoro::Task<bool> contains(QString key, int size);
  QCoro::Task<> write(QString key, int size, QByteArray bytes);
  // The bytes, or a null array on a miss.
  QCoro::Task<QByteArray> read(QString key, int size);
  QCoro::Task<> remove(QStringList keys);
  QCoro::Task<> clear();
  QCoro::Task<> setLimit(qint64 bytes);
  QCoro::Task<qint64> totalBytes();
  QCoro::Task<> saveIndex();

  // The folder listings made so far (one per run unless the load failed).
  int folderListings() const { return listings_; }
  bool saveTimerPending() const { return saveTimer_.isActive(); }

 private:
  struct LoadWaiter {
    ThumbnailDiskCache* cache;
    bool await_ready() const noexcept { return cache->index_.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { cache->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
  };

  bool openFolder();
  QCoro::Task<> ensureIndex();
  QCoro::Task<> loadIndex();
  QString path(const QString& name) const;
  void enter(const QString& name, qint64 size);
  void dropEntry(const QString& name);
  void touch(const QString& name);
  void startSaveTimer();
  void trim();
  void saveIndexNow();
  static void deleteFile(const QString& path);

  core::Clock& clock_;
  ThumbnailFolderHook hook_;
  qint64 limit_ = kDefaultLimitBytes;
  std::optional<QString> folder_;
  std::optional<QHash<QString, ThumbnailCacheEntry>> index_;
  bool loading_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
  qint64 total_ = 0;
  qint64 nextOrder_ = 0;
  bool changed_ = false;
  QTimer saveTimer_;
  int listings_ = 0;
};

}  // namespace vellora::library
