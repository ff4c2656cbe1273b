#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct mpv_render_context;

namespace vellora::core {
class SerialWorker;
}

namespace vellora::shell {
struct MpvApi;
}

namespace vellora::views {

// What a video surface shares with the thread its libmpv render context lives on, from the
// surface's create() until the thread ends. libmpv asks for renders from its own threads,
// often several times per frame: while one render waits on the thread, further asks add
// nothing. Every job posted to the thread keeps this state alive. Made on the UI thread.
class MpvRenderThread : public std::enable_shared_from_this<MpvRenderThread> {
 public:
  MpvRenderThread(const shell::MpvApi* api, const QString& threadName);
  virtual ~MpvRenderThread();
  MpvRenderThread(const MpvRenderThread&) = delete;
  MpvRenderThread& operator=(const MpvRenderThread&) = delete;

  // The thread; null once it has ended.
  core::SerialWorker* worker() const { return worker_.get(); }

  // Worker thread: keeps the context made there; from now on libmpv asks for renders.
  void adopt(mpv_render_context* made);
  // Worker thread: frees the render context and what was drawn with it. Does nothing the
  // second time.
  virtual void release() { freeRenderContext(); }
  // UI thread, once the context is freed (or was never made): ends the thread.
  virtual void stop();

  // UI thread, blocking: releases on the thread (after whatever it still runs), then ends it.
  // For what cannot wait for the event loop: a destructor, the app's exit.
  void releaseNow();
  // UI thread, blocking: releaseNow() for every thread not ended yet, surfaces still being
  // made included.
  static void releaseAll();

 protected:
  // Worker thread: draws the frame libmpv has waiting, if any.
  virtual void render() = 0;
  // Worker thread: no render is asked for any more, then the context is freed (the caller
  // makes current whatever the renderer draws with).
  void freeRenderContext();

  const shell::MpvApi* const api;
  // Worker thread only.
  mpv_render_context* context = nullptr;

 private:
  // libmpv's thread: `data` is the MpvRenderThread.
  static void onUpdate(void* data);

  std::unique_ptr<core::SerialWorker> worker_;
  std::atomic<bool> renderQueued_{false};
};

}  // namespace vellora::views
