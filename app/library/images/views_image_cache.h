#pragma once

#include "app/library/images/image_cache.h"

namespace vellora::images {

// The one image cache of the app's views, made on first use and released with the application
// object. Start-up sets its byte budget before the first frame. UI thread only.
ImageCache& viewsImageCache();

}  // namespace vellora::images
