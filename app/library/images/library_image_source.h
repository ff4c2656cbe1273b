#pragma once

#include "app/library/images/library_display_image.h"
#include "app/library/images/library_thumbnail_image.h"

#include <QSizeF>

namespace vellora::library {
class LibraryLocator;
class MediaBridge;
class MediaEntry;
class ThumbnailQueue;
}  // namespace vellora::library

namespace vellora::images {

// Makes the image providers of library items for the views. Every thumbnail request is rounded
// to 256 or 512 pixels, so tiles of any size share one decoded thumbnail. Holds the thumbnail
// queue, the locator and the media bridge, which must outlive it. UI thread only.
class LibraryImageSource {
 public:
  static constexpr int kSmallSize = 256;
  static constexpr int kLargeSize = 512;

  LibraryImageSource(library::ThumbnailQueue& queue, library::LibraryLocator& locator,
                     library::MediaBridge& media)
      : queue_(queue), locator_(locator), media_(media) {}

  // The entry's thumbnail: 512 pixels when more than 256 are asked, else 256.
  LibraryThumbnailImage thumbnail(const library::MediaEntry& entry, int requestedSize) const;
  // The entry's picture for a box of `box` logical pixels at `devicePixelRatio`.
  LibraryDisplayImage displayImage(const library::MediaEntry& entry, QSizeF box,
                                   double devicePixelRatio) const;

 private:
  library::ThumbnailQueue& queue_;
  library::LibraryLocator& locator_;
  library::MediaBridge& media_;
};

}  // namespace vellora::images
