#pragma once

#include "app/views/video/video_surface.h"

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace vellora::views {

// No render context (or, for OpenGL, no context to render with) could be made.
class MpvSurfaceFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A video surface fed by a libmpv render context. The context must be made before the player
// opens anything (libmpv starts video only with a context in place) and freed before the
// player is destroyed. UI thread only.
class MpvSurface : public VideoSurface {
 public:
  using VideoSurface::VideoSurface;

  // The video's display size, once the player knows it.
  virtual void setVideoSize(QSize pixels) = 0;
  // Frees the render context; no frame arrives afterwards. Runs once.
  virtual QCoro::Task<> dispose() = 0;
};

// The size frames are rendered at: the video's, scaled down (aspect kept) to fit the target.
QSize mpvFrameSize(QSize video, QSize target);

}  // namespace vellora::views
