#pragma once

#include "app/views/video/video_player.h"

#include <QByteArrayList>
#include <QObject>

#include <atomic>
#include <map>
#include <memory>

struct mpv_handle;
struct mpv_event;

namespace vellora::shell {
struct MpvApi;
}

namespace vellora::views {

class MpvSurface;
struct MpvReply;

// A VideoPlayer on libmpv, loaded at run time. The player reads no user configuration, runs no
// scripts (no URL resolver, no on-screen controller), takes no input bindings and writes
// nothing to the terminal; its log is never asked for, so no address it opens is ever written
// anywhere. Its events are read on the UI thread, woken through a queued call from libmpv's
// wake-up callback; none is read after dispose(). A release still under way when the app
// ends is finished before the display closes (releaseAll()). UI thread only.
class MpvPlayer final : public QObject,
                        public VideoPlayer,
                        public std::enable_shared_from_this<MpvPlayer> {
  Q_OBJECT

 public:
  // Throws MpvUnavailable without the back end, MpvCreateFailed when libmpv makes no player,
  // MpvSurfaceFailed when it makes no render context. Frames are drawn with OpenGL where
  // the display has it, else by libmpv's software renderer into images.
  static QCoro::Task<std::shared_ptr<VideoPlayer>> create();
  ~MpvPlayer() override;

  // Releases every player now, waiting: the render context freed on its thread, then the
  // player destroyed. A dispose() that waits for the event loop is done by this; nothing is
  // read from a player afterwards. The app's exit runs it (from the first create()), before
  // the display and the libraries go.
  static void releaseAll();

  core::Stream<bool> playing() const override { return playing_.stream(); }
  core::Stream<bool> completed() const override { return completed_.stream(); }
  core::Stream<Duration> position() const override { return position_.stream(); }
  core::Stream<Duration> duration() const override { return duration_.stream(); }
  core::Stream<int> width() const override { return width_.stream(); }
  core::Stream<int> height() const override { return height_.stream(); }
  core::Stream<bool> error() const override { return error_.stream(); }
  int videoWidth() const override { return videoWidth_; }
  int videoHeight() const override { return videoHeight_; }
  VideoSurface* surface() const override;

  QCoro::Task<> setVolume(int percent) override;
  // Throws MpvOpenFailed when libmpv refuses the source.
  QCoro::Task<> open(QString source) override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seek(Duration position) override;
  QCoro::Task<> dispose() override;

 private:
  MpvPlayer(const shell::MpvApi* api, mpv_handle* handle);
  // Blocking: what dispose() does, without waiting for the event loop.
  void releaseNow();
  static void onWakeup(void* data);
  void readEvents();
  void handleEvent(const mpv_event& event);
  // Sends a command; answers libmpv's error code (0 or above: done).
  QCoro::Task<int> command(QByteArrayList arguments);
  // Completes at the next playback restart, or after a while without one.
  std::shared_ptr<MpvReply> expectRestart();

  const shell::MpvApi* api_;
  mpv_handle* handle_;
  std::unique_ptr<MpvSurface> surface_;
  std::atomic<bool> readQueued_{false};
  bool disposed_ = false;
  quint64 nextReply_ = 1;
  std::map<quint64, std::shared_ptr<MpvReply>> replies_;
  std::vector<std::shared_ptr<MpvReply>> restarts_;
  int videoWidth_ = 0;
  int videoHeight_ = 0;
  core::Publisher<bool> playing_;
  core::Publisher<bool> completed_;
  core::Publisher<Duration> position_;
  core::Publisher<Duration> duration_;
  core::Publisher<int> width_;
  core::Publisher<int> height_;
  core::Publisher<bool> error_;
};

}  // namespace vellora::views
