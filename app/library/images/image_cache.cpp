/*
 * Shares decoded images between views, with one stream per provider key. load() answers from
 * kept_, then from loading_, and otherwise registers a LoadStream and starts run(). run() awaits
 * the provider, passes through the event loop once, takes the entry out of loading_ and then
 * either fails the stream or keeps and delivers it. kept_, order_ and bytes_ describe the same set
 * of images and must change together. Coroutines and streams reach the cache through weak copies
 * of alive_, which expire when it is destroyed.
 */
#include "app/library/images/image_cache.h"

#include "app/core/worker.h"

#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace vellora::images {

namespace {

// Resumes a coroutine on the next turn of the UI thread's event loop.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    core::detail::resumeThrough(new QObject(), handle);
  }
  void await_resume() const noexcept {}
};

void assertUiThread() {
  Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "ImageCache",
             "UI thread only");
}

}  // namespace

std::shared_ptr<ImageStream> ImageProvider::resolve(ImageCache& cache) const {
  return cache.load(*this);
}

// The stream of one load: delivers its result once, unless every listener has left before.
class ImageCache::LoadStream final : public ImageStream {
 public:
  LoadStream(std::weak_ptr<ImageCache*> cache, ImageKey key, QString label)
      : ImageStream(std::move(label)), cache_(std::move(cache)), key_(std::move(key)) {}

  const ImageKey& key() const { return key_; }
  bool finished() const { return finished_; }
  bool abandoned() const { return abandoned_; }
  void deliver(DecodedImage image) {
    finished_ = true;
    setImage(std::move(image));
  }
  void fail(ImageError error) {
    finished_ = true;
    reportError(std::move(error));
  }

 protected:
  void onLastListenerLeft() override {
    if (finished_) return;
    abandoned_ = true;
    if (const auto cache = cache_.lock()) {
      const auto it = (*cache)->loading_.constFind(key_);
      // Erases the entry only if it still refers to this stream, so another load under the same
      // key is left alone.
      if (it != (*cache)->loading_.constEnd() && it->lock().get() == this) {
        (*cache)->loading_.erase(it);
      }
    }
  }

 private:
  std::weak_ptr<ImageCache*> cache_;
  ImageKey key_;
  bool finished_ = false;
  bool abandoned_ = false;
};

ImageCache::ImageCache(qint64 maxBytes, int decodeThreads)
    : maxBytes_(std::max<qint64>(0, maxBytes)), alive_(std::make_shared<ImageCache*>(this)) {
  const int threads = decodeThreads > 0
                          ? decodeThreads
                          : std::clamp(QThread::idealThreadCount(), 1, kMaxDecodeThreads);
  workers_.setMaxThreadCount(threads);
  workers_.setObjectName(QStringLiteral("image-decode"));
}

ImageCache::~ImageCache() {
  // Reset before the wait, so that a coroutine resumed later finds the cache gone and ends;
  // waitForDone then blocks until the running decodes finish.
  alive_.reset();
  workers_.waitForDone();
}

std::shared_ptr<ImageStream> ImageCache::load(const ImageProvider& provider) {
  assertUiThread();
  const ImageKey key = provider.key();
  if (const auto kept = kept_.find(key); kept != kept_.end()) {
    // splice moves the node to the most recently used end without invalidating the iterator stored
    // in `Kept`.
    order_.splice(order_.end(), order_, kept->order);
    return kept->stream;
  }
  // An absent key yields an empty weak pointer, whose lock() is null, so it falls through to a new
  // load.
  if (const auto loading = loading_.value(key).lock()) return loading;

  auto stream = std::make_shared<LoadStream>(alive_, key, provider.debugLabel());
  loading_.insert(key, stream);
  ++loadsStarted_;
  // The clone belongs to the coroutine, so the caller's provider need not outlive this call. The
  // loading_ entry is already in place for run() to find.
  run(stream, provider.clone());
  return stream;
}

QCoro::Task<> ImageCache::run(std::shared_ptr<LoadStream> stream,
                              std::unique_ptr<ImageProvider> provider) {
  const std::weak_ptr<ImageCache*> alive = alive_;
  DecodedImage image;
  std::exception_ptr error;
  try {
    auto loading = provider->load(workers_);
    image = co_await std::move(loading);
    // Thrown inside the try, so an empty result takes the same path as a failed decode.
    if (!image || image->isNull()) throw std::runtime_error("a imagem veio vazia");
  } catch (...) {
    error = std::current_exception();
  }
  // A load that ended without waiting still delivers after load() has handed out its stream,
  // so the caller's listeners hear it.
  co_await NextTurn();
  if (alive.expired() || stream->abandoned()) co_return;
  const ImageKey key = stream->key();
  if (const auto it = loading_.constFind(key); it != loading_.constEnd() && it->lock() == stream) {
    loading_.erase(it);
  }
  // A failed load has left loading_ and is not kept, so the next request for the key tries again.
  if (error) {
    stream->fail(ImageError{error, provider->errorContext()});
    co_return;
  }
  // The byte count has to be read before the image is moved into deliver().
  keep(key, stream, image->byteCount());
  stream->deliver(std::move(image));
}

void ImageCache::keep(const ImageKey& key, std::shared_ptr<ImageStream> stream, qint64 bytes) {
  // Returns before anything is evicted, so an oversized image does not push out the others; one
  // exactly as large as the budget is kept.
  if (bytes > maxBytes_) return;
  evict(key);
  order_.push_back(key);
  kept_.insert(key, Kept{std::move(stream), bytes, std::prev(order_.end())});
  bytes_ += bytes;
  // With a budget of 100 and 60 then 30 kept, adding 40 makes 130; the oldest entry goes and 70
  // remain.
  trim();
}

void ImageCache::trim() {
  while (bytes_ > maxBytes_ && !order_.empty()) evict(order_.front());
}

void ImageCache::evict(const ImageKey& key) {
  const auto it = kept_.find(key);
  if (it == kept_.end()) return;
  bytes_ -= it->bytes;
  // trim() passes a reference to the front of order_, so `key` may dangle after this erase; the
  // last step therefore uses `it`.
  order_.erase(it->order);
  kept_.erase(it);
}

void ImageCache::clear() {
  kept_.clear();
  order_.clear();
  bytes_ = 0;
}

void ImageCache::setMaxBytes(qint64 maxBytes) {
  maxBytes_ = std::max<qint64>(0, maxBytes);
  trim();
}

}  // namespace vellora::images
