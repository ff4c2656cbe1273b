#pragma once

#include "engine/method_channel.h"

#include <QSemaphore>
#include <QThreadPool>

namespace vellora::host {

// "vellora/media": probes, thumbnails, pixels and file operations. Owned by the main window.
// Calls arrive and are answered on the UI thread; the work runs on `pool()`, and at most
// kThumbnailGate thumbnail or pixel jobs run at once.
class MediaChannel {
 public:
  static constexpr int kThumbnailGate = 4;

  MediaChannel();
  ~MediaChannel();
  MediaChannel(const MediaChannel&) = delete;
  MediaChannel& operator=(const MediaChannel&) = delete;

  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

  QThreadPool* pool() { return &pool_; }
  QSemaphore* gate() { return &gate_; }

 private:
  QThreadPool pool_;
  QSemaphore gate_;
};

}  // namespace vellora::host
