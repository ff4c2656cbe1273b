/*
 * Loads a cloud image in two waits: first the encoded bytes from the cache, then their decoding on
 * the worker pool.
 */
#include "app/library/images/cloud_image_provider.h"

#include "app/core/worker.h"
#include "app/library/images/cloud_media_cache.h"
#include "app/library/images/image_decoding.h"

namespace vellora::images {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<DecodedImage> CloudImageProvider::load(QThreadPool& workers) const {
  // From these copies on, the coroutine no longer reads the provider's members.
  CloudMediaCache* cache = cache_;
  const CloudImageKey key = key_;
  auto reading = key.load == CloudImageLoad::display ? cache->displayImage(key.contentId)
                                                     : cache->thumbnail(key.contentId);
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  // Tested before decoding, so empty bytes are reported as a missing image and not as a decode
  // error.
  if (!bytes || bytes->isEmpty()) throw CloudImageMissing();
  const QByteArray copy = *bytes;
  auto decoding = core::runIn(
      &workers, [copy] { return std::make_shared<const ImageFrames>(decodeEncoded(copy)); });
  DecodedImage image = co_await std::move(decoding);
  co_return image;
}

}  // namespace vellora::images
