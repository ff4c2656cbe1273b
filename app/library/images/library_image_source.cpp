/*
 * Turns a library entry into a thumbnail or display provider whose key carries the item, the pixel
 * size and the queue's current version. Nothing is loaded here; the providers do that later.
 */
#include "app/library/images/library_image_source.h"

#include "app/library/images/display_size.h"
#include "app/library/media_entry.h"
#include "app/library/thumbnail_queue.h"

namespace vellora::images {

LibraryThumbnailImage LibraryImageSource::thumbnail(const library::MediaEntry& entry,
                                                    int requestedSize) const {
  const QString key = entry.key();
  // 256 stays 256, while 257 and 1000 both become 512.
  const int size = requestedSize > kSmallSize ? kLargeSize : kSmallSize;
  return LibraryThumbnailImage(queue_, {key, size, queue_.versionOf(key)});
}

LibraryDisplayImage LibraryImageSource::displayImage(const library::MediaEntry& entry, QSizeF box,
                                                     double devicePixelRatio) const {
  const QString key = entry.key();
  const QSize pixels = displayPixelSize(entry.width(), entry.height(), box, devicePixelRatio);
  // The display key uses the thumbnail queue's version too, so a version change gives both kinds
  // of image new keys.
  return LibraryDisplayImage(locator_, media_,
                             {key, pixels.width(), pixels.height(), queue_.versionOf(key)});
}

}  // namespace vellora::images
