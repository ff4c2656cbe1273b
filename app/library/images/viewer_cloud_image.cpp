/*
 * Combines a preview and a full picture into one stream. resolve calls start, which listens to the
 * full picture's stream first and to the preview only if the full one has neither arrived nor
 * failed by then. The callbacks record progress in flags that decide which image is shown and when
 * a failure is final. Once the last listener leaves, both subscriptions are dropped.
 */
#include "app/library/images/viewer_cloud_image.h"

#include "app/library/images/image_cache.h"

#include <stdexcept>

namespace vellora::images {

namespace {

// Compares and hashes both nested keys in order, so swapping preview and full names a different
// image.
struct ViewerCloudKey {
  ImageKey preview;
  ImageKey full;
  bool operator==(const ViewerCloudKey&) const = default;
  friend std::size_t qHash(const ViewerCloudKey& key, std::size_t seed = 0) {
    return qHashMulti(seed, key.preview, key.full);
  }
};

}  // namespace

ImageKey ViewerCloudImage::key() const {
  return ImageKey::of(ViewerCloudKey{preview_->key(), full_->key()},
                      QStringLiteral("ViewerCloudImage"));
}

QCoro::Task<DecodedImage> ViewerCloudImage::load(QThreadPool&) const {
  throw std::logic_error("ViewerCloudImage is resolved from its two streams");
  // Makes this function a coroutine, so the exception is held in the task and rethrown when it is
  // awaited.
  co_return DecodedImage();
}

std::shared_ptr<ImageStream> ViewerCloudImage::resolve(ImageCache& cache) const {
  return ViewerCloudImageStream::start(cache, *preview_, *full_, onState_);
}

std::shared_ptr<ViewerCloudImageStream> ViewerCloudImageStream::start(
    ImageCache& cache, const ImageProvider& preview, const ImageProvider& full,
    ViewerCloudImage::StateCallback onState) {
  auto stream = std::make_shared<ViewerCloudImageStream>(std::move(onState));
  // The callbacks hold the stream weakly: the stream owns the subscriptions, so a strong capture
  // would form a cycle that keeps it alive.
  const std::weak_ptr<ViewerCloudImageStream> weak = stream;
  // The full picture first: when the cache holds it, it shows at once and no preview is asked.
  stream->fullSubscription_ =
      full.resolve(cache)->listen(ImageListener{[weak](const DecodedImage& image) {
                                                  if (const auto self = weak.lock())
                                                    self->onFull(image);
                                                },
                                                [weak](const ImageError& error) {
                                                  if (const auto self = weak.lock())
                                                    self->onFullError(error);
                                                }});
  // A failure heard during listen() could not leave a subscription that was not yet held.
  if (stream->fullFailed_) stream->fullSubscription_.leave();
  if (stream->fullArrived_ || stream->fullFailed_) return stream;
  // Set before listening, because the preview's stream may answer inside listen(), and a full
  // failure meanwhile must know a preview is still expected.
  stream->previewAwaited_ = true;
  stream->previewSubscription_ =
      preview.resolve(cache)->listen(ImageListener{[weak](const DecodedImage& image) {
                                                     if (const auto self = weak.lock())
                                                       self->onPreview(image);
                                                   },
                                                   [weak](const ImageError& error) {
                                                     if (const auto self = weak.lock())
                                                       self->onPreviewError(error);
                                                   }});
  // Either outcome may already have been reported while the preview was being attached; "loading"
  // must not follow it.
  if (!stream->fullArrived_ && !stream->fullFailed_) stream->report(ViewerCloudImageState::loading);
  return stream;
}

void ViewerCloudImageStream::onPreview(const DecodedImage& image) {
  if (fullArrived_) return;  // the full picture is shown; the preview is let go
  previewShown_ = true;
  setImage(image);
}

void ViewerCloudImageStream::onPreviewError(const ImageError& error) {
  previewAwaited_ = false;
  previewFailed_ = true;
  previewSubscription_.leave();
  // If the full picture is still pending, a lost preview stays silent. If the full one had failed
  // first, this was the last hope and the error is reported now.
  if (fullFailed_) reportError(ImageError{error.error, kErrorContext});
}

void ViewerCloudImageStream::onFull(const DecodedImage& image) {
  fullArrived_ = true;
  previewAwaited_ = false;
  // Left before the full image is shown, so a late preview cannot replace it; the full
  // subscription stays held.
  previewSubscription_.leave();
  setImage(image);
  report(ViewerCloudImageState::ready);
}

void ViewerCloudImageStream::onFullError(const ImageError& error) {
  fullFailed_ = true;
  fullSubscription_.leave();
  report(ViewerCloudImageState::failed);
  // The state callback hears of every full failure, but listeners get an error only when no
  // preview is shown or still expected. With a preview on screen it simply stays; with one
  // pending, onPreviewError decides later.
  if (previewFailed_ || (!previewShown_ && !previewAwaited_)) {
    reportError(ImageError{error.error, kErrorContext});
  }
}

void ViewerCloudImageStream::onLastListenerLeft() {
  fullSubscription_.leave();
  previewSubscription_.leave();
}

void ViewerCloudImageStream::report(ViewerCloudImageState state) {
  if (onState_) onState_(state);
}

}  // namespace vellora::images
