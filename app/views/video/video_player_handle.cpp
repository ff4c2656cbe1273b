/*
 * Runs one player from opening to release and turns its events into a single published state.
 * open() creates the player, subscribes, sets the volume, opens the source and then sleeps on a
 * one-shot signal that a duration, an error, a timeout or dispose() fires. All state changes pass
 * through updateState(), which publishes only real differences and goes silent once disposed.
 * Since dispose() can run during any wait, the coroutines hold the handle or the player through a
 * shared pointer of their own and check again after resuming.
 */
#include "app/views/video/video_player_handle.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace vellora::views {

// Fires at most once: the first duration above 0, an error, the open wait running out, or
// the handle's dispose. The waiter resumes through the event loop.
struct VideoOpenedSignal {
  // Stays set, so a signal fired before anyone waits is not lost.
  bool fired = false;
  std::coroutine_handle<> waiter;

  void fire() {
    if (fired) return;
    fired = true;
    // The waiter is taken out before it is queued, so it can be resumed only once. Queuing keeps
    // open() from continuing inside a stream callback or inside dispose().
    if (std::coroutine_handle<> handle = std::exchange(waiter, {})) {
      QMetaObject::invokeMethod(
          qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
  }
};

namespace {

struct OpenedAwaiter {
  std::shared_ptr<VideoOpenedSignal> signal;
  // When the duration already came while the source was opening, the coroutine goes on without
  // suspending.
  bool await_ready() const noexcept { return signal->fired; }
  void await_suspend(std::coroutine_handle<> handle) { signal->waiter = handle; }
  void await_resume() const noexcept {}
};

}  // namespace

VideoPlayerHandle::VideoPlayerHandle(QString source, Collaborators collaborators)
    : source_(std::move(source)),
      collaborators_(std::move(collaborators)),
      publisher_(std::make_unique<core::Publisher<VideoPlaybackState>>()) {}

VideoPlayerHandle::~VideoPlayerHandle() {
  // Dropped without dispose (a lost race while opening): the player still goes.
  if (player_) player_->dispose();
}

VideoSurface* VideoPlayerHandle::videoSurface() const {
  return player_ ? player_->surface() : nullptr;
}

// The change works on a copy, which is compared with the current state; equal states are not
// published.
void VideoPlayerHandle::updateState(const std::function<void(VideoPlaybackState&)>& change) {
  Q_ASSERT(QThread::currentThread() == qApp->thread());
  if (disposed_) return;
  VideoPlaybackState next = state_;
  change(next);
  if (next == state_) return;
  state_ = next;
  publisher_->publish(state_);
}

void VideoPlayerHandle::applyAspect() {
  if (!player_) return;
  const int width = player_->videoWidth();
  const int height = player_->videoHeight();
  // Width and height come as separate events, so the ratio waits until both are known: 1920 with
  // height 0 is skipped, 1920 with 1080 gives about 1.78.
  if (width <= 0 || height <= 0) return;
  updateState([&](VideoPlaybackState& s) { s.aspectRatio = double(width) / double(height); });
}

void VideoPlayerHandle::subscribe(VideoPlayer& player, const std::function<void()>& onOpened) {
  subscriptions_.push_back(player.playing().listen([this](bool playing) {
    updateState([&](VideoPlaybackState& s) {
      s.playing = playing;
      // Playing again after the end clears the completed mark.
      if (playing) s.completed = false;
    });
  }));
  subscriptions_.push_back(player.completed().listen([this](bool completed) {
    if (!completed) return;
    updateState([](VideoPlaybackState& s) {
      // The last reported position may fall short of the end, so it is set to the full duration.
      s.position = s.duration;
      s.playing = false;
      s.completed = true;
    });
  }));
  subscriptions_.push_back(player.position().listen([this](Duration position) {
    updateState([&](VideoPlaybackState& s) { s.position = position; });
  }));
  subscriptions_.push_back(player.duration().listen([this, onOpened](Duration duration) {
    // A duration of 0 does not count as opened. The waiter resumes through the event loop, so the
    // duration below is stored before open() continues.
    if (duration > Duration(0)) onOpened();
    updateState([&](VideoPlaybackState& s) { s.duration = duration; });
  }));
  subscriptions_.push_back(player.width().listen([this](int) { applyAspect(); }));
  subscriptions_.push_back(player.height().listen([this](int) { applyAspect(); }));
  subscriptions_.push_back(player.error().listen([this, onOpened](bool) {
    // The player's text may name the address: it stays out of the log.
    core::logLine(u"vídeo", u"o libmpv avisou um erro"_s);
    updateState([](VideoPlaybackState& s) { s.error = true; });
    // An error ends the wait as well, so open() does not sit out the full timeout.
    onOpened();
  }));
}

QCoro::Task<> VideoPlayerHandle::open() {
  if (disposed_) co_return;
  // Keeps the handle alive across the waits; this needs a handle that is owned by a shared_ptr.
  std::shared_ptr<VideoPlayerHandle> self = shared_from_this();
  if (!collaborators_.backendReady || !collaborators_.backendReady()) {
    updateState([](VideoPlaybackState& s) { s.error = true; });
    co_return;
  }
  std::shared_ptr<VideoPlayer> player;
  try {
    auto creating = collaborators_.createPlayer();
    player = co_await std::move(creating);
    if (!player) throw std::runtime_error("no player");
  } catch (const std::exception& error) {
    core::logLine(u"vídeo", u"falha ao criar o player: "_s + core::errorTypeName(error));
    updateState([](VideoPlaybackState& s) { s.error = true; });
    co_return;
  }
  // dispose() ran while the player was being made and had no player to release, so it is released
  // here.
  if (disposed_) {
    auto releasing = player->dispose();
    co_await std::move(releasing);
    co_return;
  }
  player_ = player;
  auto opened = std::make_shared<VideoOpenedSignal>();
  opened_ = opened;
  // Subscribed before the source opens, so a duration or error reported during opening is not
  // missed. The callback holds the signal, not the handle.
  subscribe(*player, [opened] { opened->fire(); });
  try {
    // Set before opening, so a muted video makes no sound at its start.
    auto volume = player->setVolume(muted_ ? 0 : 100);
    co_await std::move(volume);
    if (disposed_) co_return;
    auto opening = player->open(source_);
    co_await std::move(opening);
    if (disposed_) co_return;
    // The wait is counted from the moment the player's open() finished. The timer shares ownership
    // of the signal, so firing late, even after the handle is gone, does nothing harmful.
    QTimer::singleShot(collaborators_.openWait, qApp, [opened] { opened->fire(); });
    // Named: GCC 12 destroys temporaries of a co_await expression twice.
    OpenedAwaiter openedOrTimedOut{opened};
    co_await openedOrTimedOut;
  } catch (const std::exception& error) {
    if (disposed_) co_return;
    core::logLine(u"vídeo", u"falha ao abrir: "_s + core::errorTypeName(error));
    updateState([](VideoPlaybackState& s) { s.error = true; });
    co_return;
  }
  if (disposed_) co_return;
  applyAspect();
  // Running out of time is not an error: the video becomes ready even if its duration is still 0.
  updateState([](VideoPlaybackState& s) { s.ready = !s.error; });
}

QCoro::Task<> VideoPlayerHandle::play() {
  std::shared_ptr<VideoPlayerHandle> self = shared_from_this();
  if (!player_) co_return;
  if (state_.completed) {
    // The seek also clears the completed mark, so the next play() does not rewind again.
    auto rewinding = seek(Duration(0));
    co_await std::move(rewinding);
  }
  // Read again after the rewind, because dispose() may have taken the player meanwhile.
  if (std::shared_ptr<VideoPlayer> player = player_) {
    auto playing = player->play();
    co_await std::move(playing);
  }
}

QCoro::Task<> VideoPlayerHandle::pause() {
  if (std::shared_ptr<VideoPlayer> player = player_) {
    auto pausing = player->pause();
    co_await std::move(pausing);
  }
}

QCoro::Task<> VideoPlayerHandle::seek(Duration position) {
  // The state changes before the player is asked, so a dragged position shows without waiting for
  // the seek.
  updateState([&](VideoPlaybackState& s) {
    s.position = position;
    s.completed = false;
  });
  if (std::shared_ptr<VideoPlayer> player = player_) {
    auto seeking = player->seek(position);
    co_await std::move(seeking);
  }
}

QCoro::Task<> VideoPlayerHandle::setMuted(bool muted) {
  // Kept even without a player; open() reads it when it sets the first volume.
  muted_ = muted;
  if (std::shared_ptr<VideoPlayer> player = player_) {
    auto setting = player->setVolume(muted ? 0 : 100);
    co_await std::move(setting);
  }
}

QCoro::Task<> VideoPlayerHandle::dispose() {
  if (disposed_) co_return;
  // Set before anything else, so updateState() ignores whatever still arrives during the release.
  disposed_ = true;
  std::shared_ptr<VideoPlayerHandle> self = shared_from_this();
  for (core::Subscription& subscription : subscriptions_) subscription.cancel();
  subscriptions_.clear();
  // Wakes an open() still waiting, which then sees the disposed flag and returns. The weak pointer
  // is empty once nothing holds the signal.
  if (auto opened = opened_.lock()) opened->fire();
  // Taken out first, so the destructor does not release the player a second time.
  if (std::shared_ptr<VideoPlayer> player = std::exchange(player_, nullptr)) {
    auto releasing = player->dispose();
    co_await std::move(releasing);
  }
  // From here on states() hands out a default stream instead of this publisher's.
  publisher_.reset();
}

}  // namespace vellora::views
