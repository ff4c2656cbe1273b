#pragma once

#include <QtGlobal>

#include <qcoro/qcorotask.h>

namespace vellora::library {
class LibraryService;
class ThumbnailDiskCache;
}  // namespace vellora::library

namespace vellora::views {

// What the gallery section does with the thumbnail disk cache.
class ThumbnailCacheSettings {
 public:
  virtual ~ThumbnailCacheSettings() = default;
  // Empties the cache and lets the thumbnails be made again.
  virtual QCoro::Task<> clearThumbnails() = 0;
  virtual QCoro::Task<> setLimitBytes(qint64 bytes) = 0;
  // The bytes the cache holds now.
  virtual QCoro::Task<qint64> usageBytes() = 0;
};

// The library's cache: clearing through the library service's serialised queue, the size
// read from the disk cache. Both must outlive it. UI thread only.
class LibraryThumbnailCache final : public ThumbnailCacheSettings {
 public:
  LibraryThumbnailCache(library::LibraryService& library, library::ThumbnailDiskCache& cache)
      : library_(library), cache_(cache) {}

  QCoro::Task<> clearThumbnails() override;
  QCoro::Task<> setLimitBytes(qint64 bytes) override;
  QCoro::Task<qint64> usageBytes() override;

 private:
  library::LibraryService& library_;
  library::ThumbnailDiskCache& cache_;
};

}  // namespace vellora::views
