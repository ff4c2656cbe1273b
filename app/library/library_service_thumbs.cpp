#include "app/library/library_service.h"
#include "app/library/thumbnail_queue.h"

namespace vellora::library {

QCoro::Task<> LibraryService::setThumbnailLimit(qint64 bytes) {
  auto limiting = thumbnails_.setCacheLimit(bytes);
  co_await std::move(limiting);
}

QCoro::Task<> LibraryService::clearThumbnails() {
  auto clearing = runExclusive([this]() -> QCoro::Task<> {
    auto resetting = thumbnails_.reset();
    co_await std::move(resetting);
    thumbnailRevision_.set(thumbnailRevision_.value() + 1);
    notifyChanged(true);
    // The pass runs beside the service's actions; clearing does not wait for it.
    auto pass = thumbnails_.runBackground(availableRootIds());
  });
  co_await std::move(clearing);
}

}  // namespace vellora::library
