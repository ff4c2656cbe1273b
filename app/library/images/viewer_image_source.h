#pragma once

#include "app/library/images/image_provider.h"
#include "app/library/images/library_image_source.h"

#include <QSizeF>

#include <memory>

namespace vellora::images {

class CloudMediaCache;

// Where the views take an item's pictures: its thumbnail at a pixel size and its display image
// for a box. UI thread only.
class ViewerImageSource {
 public:
  virtual ~ViewerImageSource() = default;
  virtual std::unique_ptr<ImageProvider> thumbnail(const library::MediaEntry& entry,
                                                   int pixelSize) const = 0;
  virtual std::unique_ptr<ImageProvider> displayImage(const library::MediaEntry& entry, QSizeF box,
                                                      double devicePixelRatio) const = 0;
};

// The library's own files, through its thumbnail and display providers. Holds the queue, the
// locator and the media bridge, which must outlive it.
class DeviceMediaSource final : public ViewerImageSource {
 public:
  DeviceMediaSource(library::ThumbnailQueue& queue, library::LibraryLocator& locator,
                    library::MediaBridge& media)
      : library_(queue, locator, media) {}

  const LibraryImageSource& library() const { return library_; }
  std::unique_ptr<ImageProvider> thumbnail(const library::MediaEntry& entry,
                                           int pixelSize) const override;
  std::unique_ptr<ImageProvider> displayImage(const library::MediaEntry& entry, QSizeF box,
                                              double devicePixelRatio) const override;

 private:
  LibraryImageSource library_;
};

// Items that live only in the cloud and have a content id come from the cloud media cache;
// every other item from `device`. Holds both, which must outlive it.
class CloudAwareImageSource final : public ViewerImageSource {
 public:
  CloudAwareImageSource(const ViewerImageSource& device, CloudMediaCache& cloud)
      : device_(device), cloud_(cloud) {}

  std::unique_ptr<ImageProvider> thumbnail(const library::MediaEntry& entry,
                                           int pixelSize) const override;
  std::unique_ptr<ImageProvider> displayImage(const library::MediaEntry& entry, QSizeF box,
                                              double devicePixelRatio) const override;

 private:
  const ViewerImageSource& device_;
  CloudMediaCache& cloud_;
};

}  // namespace vellora::images
