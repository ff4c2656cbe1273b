#pragma once

#include "app/core/clock.h"
#include "app/core/worker.h"
#include "app/library/thumbnail_cache_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellora::library {

// The app-wide hook the app's entry sets before any service is built. A cache copies it when it
// is made; without it the cache stores nothing.
void setThumbnailFolderHook(ThumbnailFolderHook hook);
ThumbnailFolderHook thumbnailFolderHook();

// The platform's application cache folder followed by "/thumbs".
QString platformThumbnailFolder();

// Thumbnails of library items as files under a byte limit, least recently used out first.
//
// Call it on the UI thread. Its file work (the first listing of the folder, reads, writes,
// deletions, trims, clearing and "index.json") and its index all live on one file worker of its
// own, which takes the calls in the order they were made: a write, a removal and a clearing of
// the same key never overtake each other, and no call blocks the caller's thread. A task ends
// when its file work is done.
class ThumbnailDiskCache {
 public:
  static constexpr qint64 kDefaultLimitBytes = 2'147'483'648LL;
  static constexpr int kSaveDelayMs = 60'000;

  explicit ThumbnailDiskCache(core::Clock& clock);
  // Waits for the file work already asked for.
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
  // Keeps the new limit at once (a later write trims by it), then loads the index and trims on
  // the file worker. Safe to leave unawaited.
  QCoro::Task<> setLimit(qint64 bytes);
  QCoro::Task<qint64> totalBytes();
  QCoro::Task<> saveIndex();

  // The folder listings made so far (one per run unless the load failed).
  int folderListings() const { return store_->folderListings(); }
  bool saveTimerPending() const { return saveTimer_.isActive(); }

 private:
  qint64 nowMs() const { return clock_.now().toMSecsSinceEpoch(); }
  void startSaveTimer();
  void saveLater();

  core::Clock& clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  qint64 limit_ = kDefaultLimitBytes;
  QTimer saveTimer_;
  // Touched only on files_.
  std::unique_ptr<ThumbnailCacheStore> store_;
  // Last: destroyed first, after the jobs queued on it have run.
  core::SerialWorker files_;
};

}  // namespace vellora::library
