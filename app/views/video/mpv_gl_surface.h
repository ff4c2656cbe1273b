#pragma once

#include "app/views/video/mpv_surface.h"

#include <qcoro/qcorotask.h>

#include <memory>

struct mpv_handle;

namespace vellora::shell {
struct MpvApi;
}

namespace vellora::views {

// Frames of a libmpv player drawn by libmpv's OpenGL renderer on the graphics card, on a thread
// of the surface's own with an OpenGL context shared with the app's widgets: each frame goes
// into a texture that the surface's view (a QOpenGLWidget) draws. Three textures take turns,
// so the renderer never draws into the one on screen nor into the one waiting to be shown. The
// render context lives on that thread from create() to dispose(), which must run before the
// player is destroyed. UI thread only.
class MpvGlSurface final : public MpvSurface {
  Q_OBJECT

 public:
  struct Shared;

  // A frame as the view draws it: a texture of the app's shared contexts, upside down as
  // OpenGL keeps pictures.
  struct ShownFrame {
    unsigned texture = 0;
    QSize size;
  };

  // Whether frames can be drawn on the graphics card: a display with OpenGL whose contexts
  // the app shares (Qt::AA_ShareOpenGLContexts). Without it the software surface draws them.
  static bool available();
  // Throws MpvSurfaceFailed when no OpenGL context or no render context can be made.
  static QCoro::Task<std::unique_ptr<MpvGlSurface>> create(const shell::MpvApi* api,
                                                           mpv_handle* player);
  ~MpvGlSurface() override;

  void setTargetSize(QSize pixels) override;
  void setVideoSize(QSize pixels) override;
  QCoro::Task<> dispose() override;
  QWidget* createView(QWidget* parent) override;

  // The newest finished frame (from then on the one on screen), or the one already on screen;
  // none after dispose.
  ShownFrame takeFrame();
  // A view showed a frame: libmpv times the next ones by it.
  void reportSwap();

 private:
  explicit MpvGlSurface(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace vellora::views
