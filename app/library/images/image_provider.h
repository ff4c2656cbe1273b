#pragma once

#include "app/library/images/image_frames.h"
#include "app/library/images/image_key.h"

#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellora::images {

class ImageCache;
class ImageStream;

// Names an image and knows how to load it. Providers are plain values made for each build of
// a view; two providers with equal keys name the same image, so the cache decodes it once.
class ImageProvider {
 public:
  virtual ~ImageProvider() = default;

  virtual ImageKey key() const = 0;
  virtual std::unique_ptr<ImageProvider> clone() const = 0;

  // Loads and decodes the image. Runs on the UI thread; reading files and decoding go to
  // `workers`. Throws what made the load fail.
  virtual QCoro::Task<DecodedImage> load(QThreadPool& workers) const = 0;

  // The stream of this provider's image; by default the cache's, decoded once for all.
  virtual std::shared_ptr<ImageStream> resolve(ImageCache& cache) const;

  // The stream's label and the context named when a load fails.
  virtual QString debugLabel() const { return key().text(); }
  virtual QString errorContext() const { return QStringLiteral("ao carregar ") + key().text(); }
};

}  // namespace vellora::images
