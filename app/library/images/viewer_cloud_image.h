#pragma once

#include "app/core/enum_text.h"
#include "app/library/images/image_provider.h"
#include "app/library/images/image_stream.h"

#include <functional>
#include <memory>

namespace vellora::images {

VELLORA_ENUM(ViewerCloudImageState, loading, ready, failed)

// The viewer's picture of a cloud-only photo: its 512 thumbnail until the display image has
// arrived. Not kept in the image cache itself; its two providers are, as usual. Two are equal
// when both providers are; the state callback does not count.
class ViewerCloudImage final : public ImageProvider {
 public:
  using StateCallback = std::function<void(ViewerCloudImageState)>;

  ViewerCloudImage(std::shared_ptr<const ImageProvider> preview,
                   std::shared_ptr<const ImageProvider> full, StateCallback onState)
      : preview_(std::move(preview)), full_(std::move(full)), onState_(std::move(onState)) {}

  ImageKey key() const override;
  std::unique_ptr<ImageProvider> clone() const override {
    return std::make_unique<ViewerCloudImage>(*this);
  }
  // Never called: the picture comes from the two providers' streams.
  QCoro::Task<DecodedImage> load(QThreadPool& workers) const override;
  std::shared_ptr<ImageStream> resolve(ImageCache& cache) const override;
  QString debugLabel() const override { return QStringLiteral("ViewerCloudImage"); }

  friend bool operator==(const ViewerCloudImage& a, const ViewerCloudImage& b) {
    return a.key() == b.key();
  }

 private:
  std::shared_ptr<const ImageProvider> preview_;
  std::shared_ptr<const ImageProvider> full_;
  StateCallback onState_;
};

// One stream fed by the full picture and, until it arrives, the preview. Lives while somebody
// listens. Errors go to the listeners, or to the log, with the context "ao carregar a imagem da
// nuvem"; they are never raised as faults. UI thread only.
class ViewerCloudImageStream final : public ImageStream {
 public:
  static inline const QString kErrorContext = QStringLiteral("ao carregar a imagem da nuvem");

  static std::shared_ptr<ViewerCloudImageStream> start(ImageCache& cache,
                                                       const ImageProvider& preview,
                                                       const ImageProvider& full,
                                                       ViewerCloudImage::StateCallback onState);

  explicit ViewerCloudImageStream(ViewerCloudImage::StateCallback onState)
      : ImageStream(QStringLiteral("ViewerCloudImage")), onState_(std::move(onState)) {}

 protected:
  void onLastListenerLeft() override;

 private:
  void onPreview(const DecodedImage& image);
  void onPreviewError(const ImageError& error);
  void onFull(const DecodedImage& image);
  void onFullError(const ImageError& error);
  void report(ViewerCloudImageState state);

  ViewerCloudImage::StateCallback onState_;
  ImageSubscription fullSubscription_;
  ImageSubscription previewSubscription_;
  bool fullArrived_ = false;
  bool fullFailed_ = false;
  bool previewShown_ = false;
  bool previewAwaited_ = false;
  bool previewFailed_ = false;
};

}  // namespace vellora::images
