/*
 * Fetches an item's encoded thumbnail from the queue and decodes it on the workers, handing back
 * shared frames or throwing when there are no bytes.
 */
#include "app/library/images/library_thumbnail_image.h"

#include "app/core/worker.h"
#include "app/library/images/image_decoding.h"
#include "app/library/images/media_image_unavailable.h"
#include "app/library/thumbnail_queue.h"

namespace vellora::images {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<DecodedImage> LibraryThumbnailImage::load(QThreadPool& workers) const {
  // Local copies keep the coroutine independent of this provider once it has suspended; the queue
  // must still be alive.
  library::ThumbnailQueue* queue = queue_;
  const LibraryThumbnailKey key = key_;
  auto reading = queue->thumbnailBytes(key.itemKey, key.size);
  const QByteArray bytes = co_await std::move(reading);
  if (bytes.isEmpty()) throw MediaImageUnavailable(QStringLiteral("missing"));
  // The bytes are captured by value because decoding happens on another thread.
  auto decoding = core::runIn(
      &workers, [bytes] { return std::make_shared<const ImageFrames>(decodeEncoded(bytes)); });
  DecodedImage image = co_await std::move(decoding);
  co_return image;
}

}  // namespace vellora::images
