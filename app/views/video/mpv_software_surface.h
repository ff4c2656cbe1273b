#pragma once

#include "app/views/video/mpv_surface.h"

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
class MpvSoftwareSurface final : public MpvSurface {
  Q_OBJECT

 public:
  struct Shared;

  // Throws MpvSurfaceFailed when libmpv makes no render context.
  static QCoro::Task<std::unique_ptr<MpvSoftwareSurface>> create(const shell::MpvApi* api,
                                                                 mpv_handle* player);
  ~MpvSoftwareSurface() override;

  void setTargetSize(QSize pixels) override;
  void setVideoSize(QSize pixels) override;
  QCoro::Task<> dispose() override;

 private:
  explicit MpvSoftwareSurface(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace vellora::views
