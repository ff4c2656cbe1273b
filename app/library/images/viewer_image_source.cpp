/*
 * Chooses where an entry's pictures come from and returns a provider the caller owns. The device
 * source wraps the library's concrete providers; the cloud-aware source first looks for a usable
 * content id on a cloud entry and otherwise delegates to the device source. Both requests share
 * that test, so an entry's thumbnail and display image take the same route as long as its origin
 * and id do not change.
 */
#include "app/library/images/viewer_image_source.h"

#include "app/library/images/cloud_image_provider.h"
#include "app/library/media_entry.h"

namespace vellora::images {

namespace {

// The content id of an item that lives only in the cloud, or none.
std::optional<QString> cloudOnlyContentId(const library::MediaEntry& entry) {
  if (entry.origin() != library::MediaOrigin::cloud) return std::nullopt;
  std::optional<QString> id = entry.contentId();
  // An empty id counts as none, so the entry goes to the device source instead of asking the cloud
  // for an unnamed item.
  if (id && id->isEmpty()) return std::nullopt;
  return id;
}

}  // namespace

std::unique_ptr<ImageProvider> DeviceMediaSource::thumbnail(const library::MediaEntry& entry,
                                                            int pixelSize) const {
  // The library returns its provider by value; it is moved to the heap to be handed out through
  // the base class.
  return std::make_unique<LibraryThumbnailImage>(library_.thumbnail(entry, pixelSize));
}

std::unique_ptr<ImageProvider> DeviceMediaSource::displayImage(const library::MediaEntry& entry,
                                                               QSizeF box,
                                                               double devicePixelRatio) const {
  return std::make_unique<LibraryDisplayImage>(library_.displayImage(entry, box, devicePixelRatio));
}

std::unique_ptr<ImageProvider> CloudAwareImageSource::thumbnail(const library::MediaEntry& entry,
                                                                int pixelSize) const {
  if (std::optional<QString> id = cloudOnlyContentId(entry)) {
    // The cloud key carries no pixel size, so requests for 256 and 512 pixels name the same image.
    return std::make_unique<CloudImageProvider>(cloud_,
                                                CloudImageKey{*id, CloudImageLoad::thumbnail});
  }
  return device_.thumbnail(entry, pixelSize);
}

std::unique_ptr<ImageProvider> CloudAwareImageSource::displayImage(const library::MediaEntry& entry,
                                                                   QSizeF box,
                                                                   double devicePixelRatio) const {
  if (std::optional<QString> id = cloudOnlyContentId(entry)) {
    // The box and pixel ratio are not used on this route: resizing the view leaves the key
    // unchanged, whereas a device image may get a new one.
    return std::make_unique<CloudImageProvider>(cloud_,
                                                CloudImageKey{*id, CloudImageLoad::display});
  }
  return device_.displayImage(entry, box, devicePixelRatio);
}

}  // namespace vellora::images
