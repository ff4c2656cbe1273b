/*
 * Draws a libmpv player's video into images on a worker thread and passes them to the surface on
 * the UI thread. create() makes the render context there; render() then picks a size from what the
 * two setters stored under a mutex, draws into an aligned buffer and queues the image. Jobs and
 * queued images hold the shared state, so it can outlive the surface, and late images are dropped
 * on arrival. dispose() frees the context without blocking, while the destructor blocks until that
 * is done.
 */
#include "app/views/video/mpv_software_surface.h"

#include "app/core/worker.h"
#include "app/shell/mpv_api.h"
#include "app/views/video/mpv_render_thread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace vellora::views {

namespace {

constexpr QSize kDefaultTarget(1920, 1080);
// Row and buffer alignment that keeps the renderer on its fast paths.
constexpr std::size_t kRenderAlignment = 64;

// Returns a null image when the buffer cannot be had. The stride rounds up to a multiple of 64: a
// width of 854 needs 3416 bytes and gets 3456.
QImage alignedFrame(QSize size) {
  const std::size_t stride = (static_cast<std::size_t>(size.width()) * 4 + kRenderAlignment - 1) /
                             kRenderAlignment * kRenderAlignment;
  // A whole number of aligned rows, so the total is a multiple of the alignment, as aligned_alloc
  // requires.
  const std::size_t bytes = stride * static_cast<std::size_t>(size.height());
  void* buffer = std::aligned_alloc(kRenderAlignment, bytes);
  if (!buffer) return {};
  // The image wraps the buffer without copying it; std::free runs when the last image sharing it
  // goes.
  return QImage(static_cast<uchar*>(buffer), size.width(), size.height(),
                static_cast<qsizetype>(stride), QImage::Format_RGB32, std::free, buffer);
}

}  // namespace

QSize mpvFrameSize(QSize video, QSize target) {
  // Until the video's size is known, a small 16:9 size stands in, so the result is never empty.
  if (video.width() < 1 || video.height() < 1) return QSize(64, 36);
  if (target.width() < 1 || target.height() < 1) target = kDefaultTarget;
  if (video.width() <= target.width() && video.height() <= target.height()) return video;
  const QSize fitted = video.scaled(target, Qt::KeepAspectRatio);
  // Scaling can round a side to 0: 4000x10 into 100x100 gives 100x0, raised here to 100x1.
  return QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
}

struct MpvSoftwareSurface::Shared final : MpvRenderThread {
  using MpvRenderThread::MpvRenderThread;

  // Guards video and target, which the UI thread writes and the worker reads.
  std::mutex sizes;
  QSize video;
  QSize target;
  // UI thread only.
  QPointer<MpvSoftwareSurface> owner;
  // Set and read on the UI thread, so it needs no lock.
  bool disposed = false;

  // Worker thread.
  void render() override {
    if (!context) return;
    // An update without the frame flag brings no new picture, so nothing is allocated or drawn.
    if (!(api->renderContextUpdate(context) & MPV_RENDER_UPDATE_FRAME)) return;
    QSize size;
    {
      // Held only while the size is worked out, so the setters never wait for a drawing in
      // progress.
      std::lock_guard lock(sizes);
      size = mpvFrameSize(video, target);
    }
    QImage frame = alignedFrame(size);
    if (frame.isNull()) return;
    int pixels[2] = {size.width(), size.height()};
    std::size_t stride = static_cast<std::size_t>(frame.bytesPerLine());
    char format[] = "bgr0";  // QImage::Format_RGB32 in memory order
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixels},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (api->renderContextRender(context, params) < 0) return;
    // Surfaces are touched on the UI thread only, so the image is moved into a queued call that
    // also keeps the shared state alive.
    QMetaObject::invokeMethod(
        qApp,
        [shared = std::static_pointer_cast<Shared>(shared_from_this()),
         frame = std::move(frame)]() mutable {
          // Checked on delivery, not when queued: the surface may have been disposed or destroyed
          // in between.
          if (shared->disposed || !shared->owner) return;
          shared->owner->showFrame(std::move(frame));
        },
        Qt::QueuedConnection);
  }
};

QCoro::Task<std::unique_ptr<MpvSoftwareSurface>> MpvSoftwareSurface::create(
    const shell::MpvApi* api, mpv_handle* player) {
  auto shared = std::make_shared<Shared>(api, QStringLiteral("vídeo-quadros"));
  auto creating = shared->worker()->run([shared, api, player] {
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* context = nullptr;
    if (api->renderContextCreate(&context, player, params) < 0 || !context) return false;
    shared->adopt(context);
    return true;
  });
  if (!co_await std::move(creating)) {
    // No context was adopted, so there is nothing to release and only the thread has to end.
    shared->stop();
    throw MpvSurfaceFailed("render context");
  }
  std::unique_ptr<MpvSoftwareSurface> surface(new MpvSoftwareSurface(shared));
  co_return surface;
}

MpvSoftwareSurface::MpvSoftwareSurface(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)) {
  shared_->owner = this;
}

MpvSoftwareSurface::~MpvSoftwareSurface() {
  // Not disposed, or its dispose still waits for the event loop (a failed start, the app's
  // exit): the context is freed now, before the player goes.
  shared_->disposed = true;
  shared_->releaseNow();
}

void MpvSoftwareSurface::setTargetSize(QSize pixels) {
  std::lock_guard lock(shared_->sizes);
  shared_->target = pixels;
}

void MpvSoftwareSurface::setVideoSize(QSize pixels) {
  std::lock_guard lock(shared_->sizes);
  shared_->video = pixels;
}

QCoro::Task<> MpvSoftwareSurface::dispose() {
  if (shared_->disposed || !shared_->worker()) co_return;
  // Set before the wait, so images already queued are dropped from here on.
  shared_->disposed = true;
  // A copy of its own, because the surface may be destroyed while this waits.
  std::shared_ptr<Shared> shared = shared_;
  auto freeing = shared->worker()->run([shared] { shared->release(); });
  co_await std::move(freeing);
  // The app's exit may have ended the thread meanwhile.
  if (shared->worker()) shared->stop();
}

}  // namespace vellora::views
