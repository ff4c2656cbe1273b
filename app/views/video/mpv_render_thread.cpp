#include "app/views/video/mpv_render_thread.h"

#include "app/core/ui_thread.h"
#include "app/core/worker.h"
#include "app/shell/mpv_api.h"

#include <future>
#include <vector>

namespace vellora::views {

namespace {

// Every render thread not ended yet, for the app's exit. UI thread only.
std::vector<MpvRenderThread*>& runningMpvRenderThreads() {
  static std::vector<MpvRenderThread*> threads;
  return threads;
}

}  // namespace

MpvRenderThread::MpvRenderThread(const shell::MpvApi* api, const QString& threadName)
    : api(api), worker_(std::make_unique<core::SerialWorker>(threadName)) {
  core::assertUiThread("MpvRenderThread");
  runningMpvRenderThreads().push_back(this);
}

MpvRenderThread::~MpvRenderThread() {
  // Ended by now, unless the surface was never made (the thread then never had a context).
  if (worker_) MpvRenderThread::stop();
}

void MpvRenderThread::adopt(mpv_render_context* made) {
  context = made;
  api->renderContextSetUpdateCallback(context, &MpvRenderThread::onUpdate, this);
}

void MpvRenderThread::onUpdate(void* data) {
  // Runs under libmpv's update lock, and freeRenderContext() clears the callback under that
  // lock before the thread can end: the thread is still there.
  auto* self = static_cast<MpvRenderThread*>(data);
  if (self->renderQueued_.exchange(true)) return;
  self->worker_->post([self = self->shared_from_this()] {
    self->renderQueued_ = false;
    self->render();
  });
}

void MpvRenderThread::freeRenderContext() {
  if (!context) return;
  // libmpv still asks for renders while its video output closes: none is wanted any more.
  api->renderContextSetUpdateCallback(context, nullptr, nullptr);
  api->renderContextFree(context);
  context = nullptr;
}

void MpvRenderThread::stop() {
  core::assertUiThread("MpvRenderThread::stop");
  std::erase(runningMpvRenderThreads(), this);
  worker_.reset();  // runs what is queued first
}

void MpvRenderThread::releaseNow() {
  core::assertUiThread("MpvRenderThread::releaseNow");
  if (!worker_) return;
  std::promise<void> released;
  std::future<void> done = released.get_future();
  worker_->post([this, &released] {
    release();
    released.set_value();
  });
  done.wait();
  stop();
}

void MpvRenderThread::releaseAll() {
  core::assertUiThread("MpvRenderThread::releaseAll");
  // A copy: each release takes its thread off the list. Every thread is kept alive by its
  // surface or by the job making it, both waiting on this thread's event loop.
  for (MpvRenderThread* thread : std::vector<MpvRenderThread*>(runningMpvRenderThreads())) {
    thread->releaseNow();
  }
}

}  // namespace vellora::views
