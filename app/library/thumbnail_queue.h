#pragma once

#include "app/core/value.h"
#include "app/core/value_notifier.h"
#include "app/database/library_index_database.h"
#include "app/library/library_locator.h"
#include "app/library/media_bridge.h"
#include "app/library/thumbnail_disk_cache.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>

namespace vellora::library {

// The thumbnail run as the views show it.
struct ThumbnailProgress {
  int done = 0;
  int total = 0;
  bool running = false;
  auto fields() const { return std::tie(done, total, running); }
  VELLORA_VALUE(ThumbnailProgress)
};

// The longest side asked of the host for nominal size `nominal`, given the item's size when
// known.
int fitThumbnailSize(int nominal, std::optional<qint64> width, std::optional<qint64> height);

// Makes the 512 and 256 pixel thumbnails of library items through the host, stores them in
// the disk cache and records each item's thumbnail state. Tiles on screen ask with priority
// and go first; a background pass works through every item still without thumbnails.
//
// One instance for the app's life; its collaborators must outlive it. UI thread only.
class ThumbnailQueue {
 public:
  ThumbnailQueue(ThumbnailDiskCache& cache, database::LibraryIndexDatabase& db, MediaBridge& media,
                 LibraryLocator& locator);
  ~ThumbnailQueue();
  ThumbnailQueue(const ThumbnailQueue&) = delete;
  ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

  // True when both thumbnails were made and "ready" recorded. Requests for one key share one
  // job; a request with priority moves a waiting job ahead.
  QCoro::Task<bool> request(QString itemKey, bool priority);
  // The stored thumbnail (size 512 or 256), or a null array; a miss asks with priority and
  // reads again.
  QCoro::Task<QByteArray> thumbnailBytes(QString itemKey, int size);
  // A background pass over the items of these roots that still have no thumbnails.
  QCoro::Task<> runBackground(QStringList rootIds);
  // Forgets the stored thumbnails of these items and gives them a new version.
  QCoro::Task<> evict(QStringList itemKeys);
  // The generation plus the key's eviction count.
  int versionOf(const QString& itemKey) const;
  // Part of clearing every thumbnail of the library.
  QCoro::Task<> reset();
  const core::ValueNotifier<ThumbnailProgress>& progress() const { return progress_; }

 private:
  ThumbnailDiskCache& cache_;
  database::LibraryIndexDatabase& db_;
  MediaBridge& media_;
  LibraryLocator& locator_;
  core::ValueNotifier<ThumbnailProgress> progress_;
};

}  // namespace vellora::library
