#pragma once

#include "app/core/value.h"
#include "app/library/images/image_provider.h"

#include <QString>

#include <tuple>

namespace vellora::library {
class ThumbnailQueue;
}

namespace vellora::images {

// What names a stored thumbnail: the item, the size (512 or 256) and the item's thumbnail
// version, so that a thumbnail made again is a new image.
struct LibraryThumbnailKey {
  QString itemKey;
  int size = 0;
  int version = 0;

  auto fields() const { return std::tie(itemKey, size, version); }
  QString toString() const { return QStringLiteral("LibraryThumbnailImage(%1)").arg(size); }
  VELLORA_VALUE(LibraryThumbnailKey)
};

// An item's stored thumbnail through the thumbnail queue (a miss is made with priority), decoded
// at its own size. No thumbnail: MediaImageUnavailable "missing". The queue must outlive it.
class LibraryThumbnailImage final : public ImageProvider {
 public:
  LibraryThumbnailImage(library::ThumbnailQueue& queue, LibraryThumbnailKey key)
      : queue_(&queue), key_(std::move(key)) {}

  const LibraryThumbnailKey& thumbnailKey() const { return key_; }
  ImageKey key() const override { return ImageKey::of(key_, key_.toString()); }
  std::unique_ptr<ImageProvider> clone() const override {
    return std::make_unique<LibraryThumbnailImage>(*this);
  }
  QCoro::Task<DecodedImage> load(QThreadPool& workers) const override;

  friend bool operator==(const LibraryThumbnailImage& a, const LibraryThumbnailImage& b) {
    return a.key_ == b.key_;
  }

 private:
  library::ThumbnailQueue* queue_;
  LibraryThumbnailKey key_;
};

}  // namespace vellora::images
