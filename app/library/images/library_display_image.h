#pragma once

#include "app/core/value.h"
#include "app/library/images/image_provider.h"

#include <QString>

#include <tuple>

namespace vellora::library {
class LibraryLocator;
class MediaBridge;
}  // namespace vellora::library

namespace vellora::images {

// What names an item's display image: the item, the pixel size it is shown at and its version.
struct LibraryDisplayKey {
  QString itemKey;
  int width = 1;
  int height = 1;
  int version = 0;

  auto fields() const { return std::tie(itemKey, width, height, version); }
  QString toString() const {
    return QStringLiteral("LibraryDisplayImage(%1×%2)").arg(width).arg(height);
  }
  VELLORA_VALUE(LibraryDisplayKey)
};

// An item at the size the viewer shows it. Pictures the views decode (MediaBridge::
// isDecodableImage) are read from the file itself and decoded at most at that size; a video
// shows the frame the host makes; any other supported picture (camera raw) shows the pixels
// the host decodes. Failures: MediaImageUnavailable "missing" (no such item, its file missing
// or its root unavailable), "unsupported" (not media), "failed" (the host gave nothing);
// errors of reading the file or of the host as they are. Locator and bridge must outlive it.
class LibraryDisplayImage final : public ImageProvider {
 public:
  LibraryDisplayImage(library::LibraryLocator& locator, library::MediaBridge& media,
                      LibraryDisplayKey key);

  const LibraryDisplayKey& displayKey() const { return key_; }
  ImageKey key() const override { return ImageKey::of(key_, key_.toString()); }
  std::unique_ptr<ImageProvider> clone() const override {
    return std::make_unique<LibraryDisplayImage>(*this);
  }
  QCoro::Task<DecodedImage> load(QThreadPool& workers) const override;

  friend bool operator==(const LibraryDisplayImage& a, const LibraryDisplayImage& b) {
    return a.key_ == b.key_;
  }

 private:
  library::LibraryLocator* locator_;
  library::MediaBridge* media_;
  LibraryDisplayKey key_;
};

}  // namespace vellora::images
