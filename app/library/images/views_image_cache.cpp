#include "app/library/images/views_image_cache.h"

#include <QCoreApplication>

namespace vellora::images {

namespace {

ImageCache*& instance() {
  static ImageCache* cache = nullptr;
  return cache;
}

// Runs while the application object goes, on the UI thread: loads still running end there
// without delivering, before the event loop they deliver on is gone.
void releaseViewsImageCache() {
  delete std::exchange(instance(), nullptr);
}

}  // namespace

ImageCache& viewsImageCache() {
  if (!instance()) {
    instance() = new ImageCache;
    qAddPostRoutine(&releaseViewsImageCache);
  }
  return *instance();
}

}  // namespace vellora::images
