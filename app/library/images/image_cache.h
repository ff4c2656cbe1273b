#pragma once

#include "app/library/images/image_key.h"
#include "app/library/images/image_provider.h"
#include "app/library/images/image_stream.h"

#include <QHash>
#include <QThreadPool>

#include <list>
#include <memory>

namespace vellora::images {

// The views' decoded images, by provider key: at most `maxBytes` of them, the least recently
// used going first. One load per key serves every listener; the load decodes on the cache's
// workers and delivers on the UI thread. When the last listener leaves a load that has not
// finished, its result is dropped (not kept) and a later request loads again. An image larger
// than the whole budget is shown to its listeners but not kept.
//
// One instance for the views; UI thread only. Loads still running when it goes end without
// delivering.
class ImageCache {
 public:
  static constexpr qint64 kDefaultMaxBytes = 256LL * 1024 * 1024;
  static constexpr int kMaxDecodeThreads = 4;

  explicit ImageCache(qint64 maxBytes = kDefaultMaxBytes, int decodeThreads = 0);
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The provider's stream: the kept image (marked most recently used), the load under way, or a
  // new load.
  std::shared_ptr<ImageStream> load(const ImageProvider& provider);

  bool contains(const ImageKey& key) const { return kept_.contains(key); }
  bool isLoading(const ImageKey& key) const { return loading_.contains(key); }
  // Forgets a kept image (listeners that hold it keep their copy).
  void evict(const ImageKey& key);
  void clear();
  void setMaxBytes(qint64 maxBytes);

  qint64 maxBytes() const { return maxBytes_; }
  qint64 currentBytes() const { return bytes_; }
  int keptCount() const { return static_cast<int>(kept_.size()); }
  // Loads started so far (each key loaded once while listened to).
  int loadsStarted() const { return loadsStarted_; }
  QThreadPool& workers() { return workers_; }

 private:
  class LoadStream;
  struct Kept {
    std::shared_ptr<ImageStream> stream;
    qint64 bytes = 0;
    std::list<ImageKey>::iterator order;
  };

  QCoro::Task<> run(std::shared_ptr<LoadStream> stream, std::unique_ptr<ImageProvider> provider);
  void keep(const ImageKey& key, std::shared_ptr<ImageStream> stream, qint64 bytes);
  void trim();

  qint64 maxBytes_;
  qint64 bytes_ = 0;
  int loadsStarted_ = 0;
  QHash<ImageKey, Kept> kept_;
  std::list<ImageKey> order_;  // least recently used first
  QHash<ImageKey, std::weak_ptr<LoadStream>> loading_;
  std::shared_ptr<ImageCache*> alive_;
  QThreadPool workers_;
};

}  // namespace vellora::images
