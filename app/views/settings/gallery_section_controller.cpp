/*
 * Moves the gallery settings between their separate stores and one GallerySettings value. A save
 * compares the edited value with the saved one and awaits the stores one after another, so
 * unchanged fields cause no writes.
 */
#include "app/views/settings/gallery_section_controller.h"

#include "app/shell/desktop_preferences.h"
#include "app/shell/settings_repository.h"
#include "app/views/settings/thumbnail_cache_settings.h"

namespace vellora::views {

QCoro::Task<GallerySettings> GallerySectionController::readValue() {
  GallerySettings value;
  value.zoomStep = services_.zoomStep();
  value.timelineOrder = services_.appSettings().timelineOrder;
  auto reading = services_.preferences.thumbnailCacheLimitMb();
  value.cacheLimitMb = co_await std::move(reading);
  // Read after the wait: a refresh may have landed meanwhile.
  value.cloudBadges = services_.appSettings().cloudBadges;
  co_return value;
}

// If a write throws, the coroutine ends there: earlier fields stay written and later ones are not
// attempted.
QCoro::Task<> GallerySectionController::writeValue(GallerySettings saved, GallerySettings edited) {
  if (edited.zoomStep != saved.zoomStep) services_.setZoomStep(edited.zoomStep);
  if (edited.timelineOrder != saved.timelineOrder) {
    auto writing = services_.repository.setTimelineOrder(edited.timelineOrder);
    co_await std::move(writing);
  }
  if (edited.cloudBadges != saved.cloudBadges) {
    auto writing = services_.repository.setCloudBadges(edited.cloudBadges);
    co_await std::move(writing);
  }
  if (edited.cacheLimitMb != saved.cacheLimitMb) {
    auto storing = services_.preferences.setThumbnailCacheLimitMb(edited.cacheLimitMb);
    co_await std::move(storing);
    // The constant is a qint64, so the product is 64-bit: 10000 MB gives 10,000,000,000 bytes,
    // which would overflow an int.
    auto applying = services_.thumbnails.setLimitBytes(edited.cacheLimitMb * kBytesPerMb);
    co_await std::move(applying);
  }
}

}  // namespace vellora::views
