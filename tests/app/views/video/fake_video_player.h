/*
 * Stands in for a real player, so tests can see which commands arrive and decide what is reported
 * back. Each command leaves a trace in the public fields, and the streams tell listeners what
 * changed; a test can also publish an end, an error or a position by hand. The commands are
 * coroutines that finish without the event loop, except a seek with a positive `seekMs`, which a
 * timer resumes.
 */
#pragma once

#include "app/views/video/video_player.h"
#include "app/views/video/video_surface.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <vector>

namespace vellora::testing {

// A player that does what it is told and reports it; seeks take `seekMs` of event-loop time.
class FakeVideoPlayer final : public views::VideoPlayer {
 public:
  using Duration = std::chrono::microseconds;

  int seekMs = 0;
  std::vector<Duration> seeks;
  std::vector<int> volumes;
  std::vector<QString> opened;
  int plays = 0;
  int pauses = 0;
  bool disposed = false;
  // What open() reports: a duration (none: never) and a size.
  std::optional<Duration> durationOnOpen = std::chrono::seconds(3);
  int widthOnOpen = 1280;
  int heightOnOpen = 720;
  bool failOpen = false;

  core::Stream<bool> playing() const override { return playing_.stream(); }
  core::Stream<bool> completed() const override { return completed_.stream(); }
  core::Stream<Duration> position() const override { return position_.stream(); }
  core::Stream<Duration> duration() const override { return duration_.stream(); }
  core::Stream<int> width() const override { return width_.stream(); }
  core::Stream<int> height() const override { return height_.stream(); }
  core::Stream<bool> error() const override { return error_.stream(); }
  int videoWidth() const override { return width__; }
  int videoHeight() const override { return height__; }
  views::VideoSurface* surface() const override { return nullptr; }

  QCoro::Task<> setVolume(int percent) override {
    volumes.push_back(percent);
    co_return;
  }
  // The source is recorded before the failure is thrown, so a failed open still shows in `opened`.
  // Both sizes are stored before either is published, so a listener that reads videoWidth() or
  // videoHeight() finds the new pair.
  QCoro::Task<> open(QString source) override {
    opened.push_back(source);
    if (failOpen) throw std::runtime_error("open");
    width__ = widthOnOpen;
    height__ = heightOnOpen;
    width_.publish(width__);
    height_.publish(height__);
    if (durationOnOpen) duration_.publish(*durationOnOpen);
    co_return;
  }
  QCoro::Task<> play() override {
    ++plays;
    playing_.publish(true);
    co_return;
  }
  QCoro::Task<> pause() override {
    ++pauses;
    playing_.publish(false);
    co_return;
  }
  // The request is recorded at once but the position is told after the wait: with `seekMs` at 50,
  // `seeks` grows about 50 ms before position() speaks.
  QCoro::Task<> seek(Duration position) override {
    seeks.push_back(position);
    if (seekMs > 0) {
      Sleep sleep{seekMs};
      co_await sleep;
    }
    // dispose() may run while the seek sleeps; its late position is then dropped.
    if (!disposed) position_.publish(position);
  }
  QCoro::Task<> dispose() override {
    disposed = true;
    co_return;
  }

  void reachEnd() { completed_.publish(true); }
  void reportError() { error_.publish(true); }
  void reportPosition(Duration at) { position_.publish(at); }

 private:
  struct Sleep {
    int ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      // With qApp as the context, the timer does not fire once the application object is gone.
      QTimer::singleShot(ms, qApp, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
  };

  int width__ = 0;
  int height__ = 0;
  core::Publisher<bool> playing_;
  core::Publisher<bool> completed_;
  core::Publisher<Duration> position_;
  core::Publisher<Duration> duration_;
  core::Publisher<int> width_;
  core::Publisher<int> height_;
  core::Publisher<bool> error_;
};

}  // namespace vellora::testing
