#pragma once

#include "app/views/video/video_surface.h"

#include <qcoro/qcorotask.h>

#include <memory>

struct mpv_handle;

namespace vellora::shell {
struct MpvApi;
}

namespace vellora::views {

// Frames of a libmpv player drawn by libmpv's software renderer into images, on a thread of the
// surface's own (the renderer does colour conversion and scaling on the CPU); each finished
// image reaches the UI thread queued. Frames are at most the video's size and fit inside the
// target size. The render context lives on that thread from create() to dispose(), which must
// run before the player is destroyed. UI thread only.
class MpvSoftwareSurface final : public VideoSurface {
  Q_OBJECT

 public:
  struct Shared;

  // Throws MpvSurfaceFailed when libmpv makes no render context.
  static QCoro::Task<std::unique_ptr<MpvSoftwareSurface>> create(const shell::MpvApi* api,
                                                                 mpv_handle* player);
  ~MpvSoftwareSurface() override;

  void setTargetSize(QSize pixels) override;
  // The video's display size, once the player knows it.
  void setVideoSize(QSize pixels);
  // Frees the render context; no frame arrives afterwards. Runs once.
  QCoro::Task<> dispose();

 private:
  explicit MpvSoftwareSurface(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

// The size frames are rendered at: the video's, scaled down (aspect kept) to fit the target.
QSize mpvFrameSize(QSize video, QSize target);

}  // namespace vellora::views
