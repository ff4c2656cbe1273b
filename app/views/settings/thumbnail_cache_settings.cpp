/*
 * Forwards clearing and the size limit to the library service and asks the disk cache itself for
 * its size; an exception from either passes on to the awaiting caller.
 */
#include "app/views/settings/thumbnail_cache_settings.h"

#include "app/library/library_service.h"
#include "app/library/thumbnail_disk_cache.h"

namespace vellora::views {

QCoro::Task<> LibraryThumbnailCache::clearThumbnails() {
  auto clearing = library_.clearThumbnails();
  co_await std::move(clearing);
}

QCoro::Task<> LibraryThumbnailCache::setLimitBytes(qint64 bytes) {
  auto limiting = library_.setThumbnailLimit(bytes);
  co_await std::move(limiting);
}

QCoro::Task<qint64> LibraryThumbnailCache::usageBytes() {
  auto reading = cache_.totalBytes();
  co_return co_await std::move(reading);
}

}  // namespace vellora::views
