/*
 * Keeps a stream's latest image or error and passes it on to listeners registered by id. setImage
 * and reportError store their result before walking a snapshot of the ids, so listen can replay it
 * to latecomers. Leaving a subscription erases its id, and the last departure triggers
 * onLastListenerLeft.
 */
#include "app/library/images/image_stream.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace vellora::images {

QString ImageError::describe() const {
  QString text = core::errorTypeName(error);
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString what = QString::fromUtf8(e.what());
    // A message equal to the type name is not repeated; an exception outside std::exception adds
    // nothing.
    if (!what.isEmpty() && what != text) text += u": "_s + what;
  } catch (...) {
  }
  return text;
}

void logImageError(const ImageError& error) {
  const QString context = error.context.isEmpty() ? u"falha ao carregar a imagem"_s : error.context;
  core::logLine(u"imagens", context + u": "_s + error.describe());
}

ImageSubscription& ImageSubscription::operator=(ImageSubscription&& other) noexcept {
  // Moving a subscription onto itself would otherwise remove its own listener.
  if (this != &other) {
    leave();
    stream_ = std::move(other.stream_);
    id_ = other.id_;
    other.stream_ = nullptr;
  }
  return *this;
}

void ImageSubscription::leave() {
  // The stream may go with this hold: keep it until it has finished removing the listener.
  const std::shared_ptr<ImageStream> stream = std::move(stream_);
  stream_ = nullptr;
  if (stream) stream->remove(id_);
}

ImageSubscription ImageStream::listen(ImageListener listener) {
  const int id = nextId_++;
  listeners_.emplace(id, listener);
  // Needs a stream owned by a shared_ptr. Made before the replay, so a throwing callback still
  // gets its listener removed.
  ImageSubscription subscription(shared_from_this(), id);
  if (image_ && listener.onImage) {
    listener.onImage(image_);
  } else if (error_ && listener.onError) {
    listener.onError(*error_);
  }
  return subscription;
}

void ImageStream::remove(int id) {
  // An id already gone must not trigger onLastListenerLeft again.
  if (listeners_.erase(id) == 0) return;
  if (listeners_.empty()) onLastListenerLeft();
}

void ImageStream::setImage(DecodedImage image) {
  const std::shared_ptr<ImageStream> self = shared_from_this();
  image_ = std::move(image);
  error_.reset();
  std::vector<int> ids;
  for (const auto& [id, listener] : listeners_) ids.push_back(id);
  // A listener may make others leave; each is looked up again before it hears.
  for (const int id : ids) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end() || !it->second.onImage) continue;
    // Called through a copy, since a listener that leaves inside its callback destroys the stored
    // function.
    const auto onImage = it->second.onImage;
    onImage(image_);
  }
}

void ImageStream::reportError(ImageError error) {
  const std::shared_ptr<ImageStream> self = shared_from_this();
  // Kept even when only the log takes it, for later listeners; image_ stays and takes precedence
  // in listen.
  error_ = error;
  std::vector<int> ids;
  for (const auto& [id, listener] : listeners_) {
    if (listener.onError) ids.push_back(id);
  }
  if (ids.empty()) {
    logImageError(error);
    return;
  }
  for (const int id : ids) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end()) continue;
    const auto onError = it->second.onError;
    onError(error);
  }
}

}  // namespace vellora::images
