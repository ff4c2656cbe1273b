#include "app/views/video/mpv_gl_surface.h"

#include "app/core/worker.h"
#include "app/shell/mpv_api.h"
#include "app/views/video/mpv_gl_view.h"
#include "app/views/video/mpv_render_thread.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QThread>

#include <array>
#include <mutex>
#include <stdexcept>

namespace vellora::views {

namespace {

constexpr int kTextures = 3;

void* glProcAddress(void* context, const char* name) {
  auto* gl = static_cast<QOpenGLContext*>(context);
  return reinterpret_cast<void*>(gl->getProcAddress(name));
}

}  // namespace

struct MpvGlSurface::Shared final : MpvRenderThread {
  using MpvRenderThread::MpvRenderThread;

  QThread* uiThread = nullptr;
  // Made and destroyed on the UI thread; current on the worker thread only.
  std::unique_ptr<QOffscreenSurface> offscreen;
  std::unique_ptr<QOpenGLContext> gl;
  // Worker thread only.
  std::array<std::unique_ptr<QOpenGLFramebufferObject>, kTextures> targets;
  bool released = false;
  // Guards what both threads read: sizes and which texture is where.
  std::mutex lock;
  QSize video;
  QSize target;
  std::array<ShownFrame, kTextures> frames;
  int waiting = -1;  // finished, not yet taken by a view
  int shown = -1;    // taken by a view
  // UI thread only.
  QPointer<MpvGlSurface> owner;
  bool disposed = false;

  // Worker thread. May wait inside libmpv until the frame is due: that keeps the video in
  // step with the sound, and it waits here, never on the UI thread.
  void render() override {
    if (!context || !gl->makeCurrent(offscreen.get())) return;
    if (!(api->renderContextUpdate(context) & MPV_RENDER_UPDATE_FRAME)) return;
    QSize size;
    int slot = 0;
    {
      std::lock_guard guard(lock);
      size = mpvFrameSize(video, target);
      while (slot == waiting || slot == shown) ++slot;
    }
    std::unique_ptr<QOpenGLFramebufferObject>& fbo = targets[std::size_t(slot)];
    if (!fbo || fbo->size() != size) {
      fbo = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::NoAttachment,
                                                       GL_TEXTURE_2D, GL_RGBA8);
    }
    if (!fbo->isValid()) return;
    mpv_opengl_fbo target{static_cast<int>(fbo->handle()), size.width(), size.height(), 0};
    int flip = 1;  // OpenGL's own orientation, as the view's blitter expects
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (api->renderContextRender(context, params) < 0) return;
    // The view samples the texture from its own context: the picture must be complete first.
    gl->functions()->glFinish();
    {
      std::lock_guard guard(lock);
      frames[std::size_t(slot)] = ShownFrame{fbo->texture(), size};
      waiting = slot;
    }
    QMetaObject::invokeMethod(
        qApp,
        [shared = std::static_pointer_cast<Shared>(shared_from_this())] {
          if (shared->disposed || !shared->owner) return;
          shared->owner->noteFrame();
        },
        Qt::QueuedConnection);
  }

  // Worker thread.
  void reportSwap() {
    if (!context || !gl->makeCurrent(offscreen.get())) return;
    api->renderContextReportSwap(context);
  }

  // Worker thread, once: frees the render context and the textures with the OpenGL context
  // current, then hands that context back to the UI thread, which deletes it.
  void release() override {
    if (released) return;
    released = true;
    if (gl && gl->makeCurrent(offscreen.get())) {
      freeRenderContext();
      for (auto& fbo : targets) fbo.reset();
      gl->doneCurrent();
    } else {
      freeRenderContext();
    }
    if (gl) gl->moveToThread(uiThread);
  }

  // UI thread: ends the thread, then deletes the OpenGL context and its surface, which
  // belong to the display.
  void stop() override {
    MpvRenderThread::stop();
    gl.reset();
    offscreen.reset();
  }
};

bool MpvGlSurface::available() {
  const QString platform = QGuiApplication::platformName();
  if (platform == u"offscreen" || platform == u"minimal") return false;
  return QOpenGLContext::globalShareContext() != nullptr;
}

QCoro::Task<std::unique_ptr<MpvGlSurface>> MpvGlSurface::create(const shell::MpvApi* api,
                                                                mpv_handle* player) {
  QOpenGLContext* appContext = QOpenGLContext::globalShareContext();
  if (!appContext) throw MpvSurfaceFailed("no shared OpenGL context");
  auto shared = std::make_shared<Shared>(api, QStringLiteral("vídeo-gl"));
  shared->offscreen = std::make_unique<QOffscreenSurface>();
  shared->offscreen->setFormat(appContext->format());
  shared->offscreen->create();
  shared->gl = std::make_unique<QOpenGLContext>();
  shared->gl->setFormat(appContext->format());
  shared->gl->setShareContext(appContext);
  if (!shared->offscreen->isValid() || !shared->gl->create()) {
    throw MpvSurfaceFailed("OpenGL context");
  }
  shared->uiThread = QThread::currentThread();
  shared->gl->moveToThread(shared->worker()->thread());
  auto creating = shared->worker()->run([shared, api, player] {
    if (!shared->gl->makeCurrent(shared->offscreen.get())) return false;
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_opengl_init_params init{&glProcAddress, shared->gl.get()};
    int advanced = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                 {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* context = nullptr;
    if (api->renderContextCreate(&context, player, params) < 0 || !context) return false;
    shared->adopt(context);
    return true;
  });
  const bool made = co_await std::move(creating);
  if (!made) {
    auto freeing = shared->worker()->run([shared] { shared->release(); });
    co_await std::move(freeing);
    shared->stop();
    throw MpvSurfaceFailed("render context");
  }
  std::unique_ptr<MpvGlSurface> surface(new MpvGlSurface(shared));
  co_return surface;
}

MpvGlSurface::MpvGlSurface(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
  shared_->owner = this;
}

MpvGlSurface::~MpvGlSurface() {
  // Not disposed, or its dispose still waits for the event loop (a failed start, the app's
  // exit): the context is freed now, before the player goes and before the display does.
  shared_->disposed = true;
  shared_->releaseNow();
}

void MpvGlSurface::setTargetSize(QSize pixels) {
  std::lock_guard guard(shared_->lock);
  shared_->target = pixels;
}

void MpvGlSurface::setVideoSize(QSize pixels) {
  std::lock_guard guard(shared_->lock);
  shared_->video = pixels;
}

MpvGlSurface::ShownFrame MpvGlSurface::takeFrame() {
  if (shared_->disposed) return {};
  std::lock_guard guard(shared_->lock);
  if (shared_->waiting >= 0) shared_->shown = std::exchange(shared_->waiting, -1);
  if (shared_->shown < 0) return {};
  return shared_->frames[std::size_t(shared_->shown)];
}

void MpvGlSurface::reportSwap() {
  if (shared_->disposed || !shared_->worker()) return;
  shared_->worker()->post([shared = shared_] { shared->reportSwap(); });
}

QWidget* MpvGlSurface::createView(QWidget* parent) {
  return new MpvGlView(this, parent);
}

QCoro::Task<> MpvGlSurface::dispose() {
  if (shared_->disposed || !shared_->worker()) co_return;
  // From here no view draws a texture of this surface.
  shared_->disposed = true;
  std::shared_ptr<Shared> shared = shared_;
  auto freeing = shared->worker()->run([shared] { shared->release(); });
  co_await std::move(freeing);
  // The app's exit may have ended the thread meanwhile.
  if (shared->worker()) shared->stop();
}

}  // namespace vellora::views
