/*
 * Loads a library item at display size by locating its file and then choosing a route by file
 * name. Decodable pictures are first tried as animations on the workers and otherwise come from
 * the host as pixels; videos use one encoded host frame, and other supported files use host
 * pixels. Each route ends in shared ImageFrames or an exception. File and pixel work goes to the
 * workers, while the coroutine awaits each step in turn.
 */
#include "app/library/images/library_display_image.h"

#include "app/core/worker.h"
#include "app/library/images/image_decoding.h"
#include "app/library/images/media_image_unavailable.h"
#include "app/library/library_locator.h"
#include "app/library/media_bridge.h"
#include "app/library/media_files.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::images {

LibraryDisplayImage::LibraryDisplayImage(library::LibraryLocator& locator,
                                         library::MediaBridge& media, LibraryDisplayKey key)
    : locator_(&locator), media_(&media), key_(std::move(key)) {
  // Clamped before key() can be asked, so a size of 0×0 becomes 1×1 and shares the cache entry of
  // a 1×1 request.
  key_.width = std::max(1, key_.width);
  key_.height = std::max(1, key_.height);
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<DecodedImage> LibraryDisplayImage::load(QThreadPool& workers) const {
  // Copied into the coroutine's frame, so nothing after the first suspension reads this provider's
  // members. The bridge itself is still used later and must stay alive.
  library::MediaBridge* media = media_;
  const LibraryDisplayKey key = key_;
  auto locating = locator_->locate(key.itemKey);
  const std::optional<library::LibraryFileLocation> location = co_await std::move(locating);
  if (!location || !location->root.available || location->row.missingSince) {
    throw MediaImageUnavailable(u"missing"_s);
  }
  const QString path = location->path;
  const QString name = library::baseName(path);

  // The host takes a single number, the longer side: a 1600×900 request asks for 1600.
  const qint64 hostSize = std::max(key.width, key.height);
  if (library::MediaBridge::isDecodableImage(name)) {
    // Pictures are decoded by the host's media helpers, out of this process, like thumbnails;
    // only the frames of an animation are read here, on the workers.
    const QSize wanted(key.width, key.height);
    // Captures are copies because the lambda runs on another thread. A null result means no
    // animation was decoded and sends the load on to the host; the explicit return type lets
    // nullptr and the shared pointer both be returned.
    auto animating = core::runIn(&workers, [path, wanted]() -> DecodedImage {
      std::optional<ImageFrames> animation = decodeAnimationFile(path, wanted);
      if (!animation) return nullptr;
      return std::make_shared<const ImageFrames>(std::move(*animation));
    });
    DecodedImage animation = co_await std::move(animating);
    if (animation) co_return animation;
    auto asking = media->hostPixels(path, hostSize);
    const std::optional<library::HostPixels> pixels = co_await std::move(asking);
    if (!pixels) throw MediaImageUnavailable(u"failed"_s);
    const library::HostPixels copy = *pixels;
    // The host was given only the longer side, so the conversion also receives the full wanted
    // size.
    auto making = core::runIn(&workers, [copy, wanted] {
      return std::make_shared<const ImageFrames>(
          fromBgraPixels(copy.width, copy.height, copy.bytes, wanted));
    });
    DecodedImage image = co_await std::move(making);
    co_return image;
  }
  // Tested only after the decodable pictures, whose branch has already returned or thrown.
  if (!library::MediaBridge::isSupportedFile(name)) throw MediaImageUnavailable(u"unsupported"_s);

  if (library::isVideoFile(name)) {
    auto asking = media->thumbnailsFor(path, {hostSize});
    const std::optional<QList<QByteArray>> frames = co_await std::move(asking);
    // One size was asked for, so exactly one frame is expected; any other count falls through to
    // "failed" at the end.
    if (frames && frames->size() == 1) {
      const QByteArray bytes = frames->first();
      auto decoding = core::runIn(
          &workers, [bytes] { return std::make_shared<const ImageFrames>(decodeEncoded(bytes)); });
      DecodedImage image = co_await std::move(decoding);
      co_return image;
    }
  } else {
    auto asking = media->hostPixels(path, hostSize);
    const std::optional<library::HostPixels> pixels = co_await std::move(asking);
    if (pixels) {
      const library::HostPixels copy = *pixels;
      // Unlike the decodable pictures, these pixels are converted without a wanted size.
      auto making = core::runIn(&workers, [copy] {
        return std::make_shared<const ImageFrames>(
            fromBgraPixels(copy.width, copy.height, copy.bytes));
      });
      DecodedImage image = co_await std::move(making);
      co_return image;
    }
  }
  throw MediaImageUnavailable(u"failed"_s);
}

}  // namespace vellora::images
