#pragma once

#include "app/library/images/image_frames.h"

#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vellora::images {

// A failed load as its stream reports it: the error itself and what was being done. An error
// is never raised as a fault: the listeners show their placeholder, or the log notes it.
struct ImageError {
  std::exception_ptr error;
  QString context;

  // The error's type name and message, for a log line.
  QString describe() const;
};

// What one listener of a stream hears. `onImage` gets every image the stream shows (a stream
// may show a preview and then the full picture); `onError` may stay empty, and an error that no
// listener takes is written to the log.
struct ImageListener {
  std::function<void(const DecodedImage&)> onImage;
  std::function<void(const ImageError&)> onError;
};

class ImageStream;

// One listener's hold on a stream; leaving (or destroying the subscription) removes the
// listener. Holding it keeps the stream alive. Move-only; UI thread only.
class ImageSubscription {
 public:
  ImageSubscription() = default;
  ImageSubscription(std::shared_ptr<ImageStream> stream, int id)
      : stream_(std::move(stream)), id_(id) {}
  ImageSubscription(ImageSubscription&& other) noexcept { *this = std::move(other); }
  ImageSubscription& operator=(ImageSubscription&& other) noexcept;
  ImageSubscription(const ImageSubscription&) = delete;
  ImageSubscription& operator=(const ImageSubscription&) = delete;
  ~ImageSubscription() { leave(); }

  void leave();
  bool active() const { return stream_ != nullptr; }
  ImageStream* stream() const { return stream_.get(); }

 private:
  std::shared_ptr<ImageStream> stream_;
  int id_ = 0;
};

// The image of one provider as its listeners see it: the latest image or error, handed to
// every listener when it arrives and, at once and synchronously, to a listener that comes later.
// Everything happens on the UI thread, where the results of the decode workers are delivered.
class ImageStream : public std::enable_shared_from_this<ImageStream> {
 public:
  explicit ImageStream(QString debugLabel = {}) : debugLabel_(std::move(debugLabel)) {}
  virtual ~ImageStream() = default;
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;

  // Adds a listener; it hears the current image or error before this returns.
  [[nodiscard]] ImageSubscription listen(ImageListener listener);

  const QString& debugLabel() const { return debugLabel_; }
  const DecodedImage& image() const { return image_; }
  const std::optional<ImageError>& error() const { return error_; }
  bool hasListeners() const { return !listeners_.empty(); }

 protected:
  // Shows a new image to every listener.
  void setImage(DecodedImage image);
  // Hands the error to the listeners that take errors; with none, writes it to the log.
  void reportError(ImageError error);
  // Called when the last listener has left.
  virtual void onLastListenerLeft() {}

 private:
  friend class ImageSubscription;
  void remove(int id);

  QString debugLabel_;
  DecodedImage image_;
  std::optional<ImageError> error_;
  std::map<int, ImageListener> listeners_;
  int nextId_ = 1;
};

// Writes an error that no listener took: "imagens: <context>: <type>: <message>".
void logImageError(const ImageError& error);

}  // namespace vellora::images
