#include "tools/gallery/gallery_pages.h"

namespace vellora::gallery {

const std::vector<GalleryPage>& galleryPages() {
  static const std::vector<GalleryPage> pages = {
      {QStringLiteral("theme"), QStringLiteral("Palette, variants and typography"), buildThemePage},
  };
  return pages;
}

}  // namespace vellora::gallery
