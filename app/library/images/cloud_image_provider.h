#pragma once

#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/library/images/image_provider.h"

#include <QString>

#include <stdexcept>
#include <tuple>

namespace vellora::images {

class CloudMediaCache;

VELLORA_ENUM(CloudImageLoad, thumbnail, display)

// What names a cloud image: the content id and which of its images.
struct CloudImageKey {
  QString contentId;
  CloudImageLoad load = CloudImageLoad::thumbnail;

  auto fields() const { return std::tie(contentId, load); }
  QString toString() const {
    return QStringLiteral("CloudImageProvider(") + core::enumName(load) + u')';
  }
  VELLORA_VALUE(CloudImageKey)
};

// The cache holds no bytes for the image asked.
class CloudImageMissing : public std::logic_error {
 public:
  CloudImageMissing() : std::logic_error("a imagem não está na nuvem") {}
};

// The thumbnail or display image of a cloud-only item, from the cloud media cache, decoded at
// its own size. No bytes, or empty ones: CloudImageMissing; the cache's own errors as they are.
// The cache must outlive it.
class CloudImageProvider final : public ImageProvider {
 public:
  CloudImageProvider(CloudMediaCache& cache, CloudImageKey key)
      : cache_(&cache), key_(std::move(key)) {}

  const CloudImageKey& cloudKey() const { return key_; }
  ImageKey key() const override { return ImageKey::of(key_, key_.toString()); }
  std::unique_ptr<ImageProvider> clone() const override {
    return std::make_unique<CloudImageProvider>(*this);
  }
  QCoro::Task<DecodedImage> load(QThreadPool& workers) const override;
  QString debugLabel() const override {
    return QStringLiteral("nuvem ") + core::enumName(key_.load);
  }
  QString errorContext() const override {
    return QStringLiteral("ao carregar a imagem da nuvem (") + core::enumName(key_.load) + u')';
  }

  friend bool operator==(const CloudImageProvider& a, const CloudImageProvider& b) {
    return a.key_ == b.key_;
  }

 private:
  CloudMediaCache* cache_;
  CloudImageKey key_;
};

}  // namespace vellora::images
