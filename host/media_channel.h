#pragma once

#include "engine/method_channel.h"
#include "host/media/media_services.h"

#include <QThreadPool>

namespace vellora::host {

// "vellora/media": probes, thumbnails, pixels and file operations. Owned by the main window.
// Calls arrive and are answered on the UI thread. "probe", "trash" and "restore" run on
// `pool()`; "thumbnails" and "pixels" run on `gatedPool()`, a fixed pool of kThumbnailGate
// threads, so at most four decodes run at once on any machine while probes and file
// operations are still answered. A call with bad arguments is answered at once and queues
// nothing. The destructor waits for queued work; their replies still reach their callers.
class MediaChannel {
 public:
  static constexpr int kThumbnailGate = 4;

  MediaChannel();
  explicit MediaChannel(media::MediaServices services);
  ~MediaChannel();
  MediaChannel(const MediaChannel&) = delete;
  MediaChannel& operator=(const MediaChannel&) = delete;

  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

  QThreadPool* pool() { return &pool_; }
  QThreadPool* gatedPool() { return &gated_; }

 private:
  // The paths of one "probe" call split this many ways per fan-out thread when the services
  // probe several files at once.
  static constexpr qsizetype kProbeChunksPerThread = 4;

  void probe(const QStringList& paths, const engine::MethodResult& result);
  void probeInChunks(const QStringList& paths, const engine::MethodResult& result);
  void runGated(std::function<QVariant()> job, const engine::MethodResult& result);
  void reveal(const QStringList& paths);

  media::MediaServices services_;
  QThreadPool pool_;
  QThreadPool fanOut_;  // helpers of one "probe" call; never waits on anything itself
  QThreadPool gated_;   // exactly kThumbnailGate threads, whatever the core count
};

}  // namespace vellora::host
