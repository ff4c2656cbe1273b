#include "app/views/video/mpv_player.h"

#include "app/core/ui_thread.h"
#include "app/core/worker.h"
#include "app/shell/mpv_api.h"
#include "app/shell/video_backend.h"
#include "app/views/video/mpv_gl_surface.h"
#include "app/views/video/mpv_render_thread.h"
#include "app/views/video/mpv_software_surface.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <coroutine>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellora::views {

class MpvUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class MpvCreateFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class MpvOpenFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One awaited answer of libmpv: a command's reply or a playback restart.
struct MpvReply {
  std::optional<int> code;
  std::coroutine_handle<> waiter;

  // The waiter resumes through the event loop, never inside the event reading that answered.
  void complete(int result) {
    if (code) return;
    code = result;
    if (std::coroutine_handle<> handle = std::exchange(waiter, {})) {
      QMetaObject::invokeMethod(
          qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
  }
};

namespace {

constexpr int kGivenUp = MPV_ERROR_GENERIC;
// A seek that shows no new picture within this long is taken as done.
constexpr int kRestartWaitMs = 3000;

enum MpvProperty : quint64 {
  kPause = 1,
  kEofReached,
  kTimePos,
  kDuration,
  kWidth,
  kHeight,
};

struct MpvReplyAwaiter {
  std::shared_ptr<MpvReply> reply;
  bool await_ready() const noexcept { return reply->code.has_value(); }
  void await_suspend(std::coroutine_handle<> handle) { reply->waiter = handle; }
  int await_resume() const noexcept { return *reply->code; }
};

// Every player alive, for the app's exit. UI thread only.
std::vector<MpvPlayer*>& liveMpvPlayers() {
  static std::vector<MpvPlayer*> players;
  return players;
}

std::chrono::microseconds fromSeconds(double seconds) {
  return std::chrono::microseconds(static_cast<qint64>(seconds * 1e6 + (seconds < 0 ? -0.5 : 0.5)));
}

// Made on a pool thread: creating and starting a player maps its decoders and output.
mpv_handle* makePlayer(const shell::MpvApi* api) {
  mpv_handle* handle = api->create();
  if (!handle) return nullptr;
  // Nothing of the user's mpv set-up, no scripts, no input, no terminal, no on-screen display.
  const char* options[][2] = {
      {"config", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"input-terminal", "no"},
      {"terminal", "no"},
      {"osd-level", "0"},
      {"sub-auto", "no"},
      {"audio-file-auto", "no"},
      {"resume-playback", "no"},
      {"save-position-on-quit", "no"},
      // Drawn through the render API; the end stays loaded so play can start over.
      {"vo", "libmpv"},
      {"keep-open", "yes"},
      {"idle", "yes"},
      {"pause", "yes"},
      {"hr-seek", "yes"},
      {"hwdec", "no"},
  };
  for (const auto& option : options) api->setOptionString(handle, option[0], option[1]);
  if (api->initialize(handle) < 0) {
    api->terminateDestroy(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

QCoro::Task<std::shared_ptr<VideoPlayer>> MpvPlayer::create() {
  const shell::MpvApi* api = shell::mpvApi();
  if (!api) throw MpvUnavailable("libmpv");
  auto making = core::runIn(QThreadPool::globalInstance(), [api] { return makePlayer(api); });
  mpv_handle* handle = co_await std::move(making);
  if (!handle) throw MpvCreateFailed("mpv_create");
  // A release the viewer does not wait for may still run when the app ends: the display and
  // the OpenGL driver must outlive it.
  static const bool releasedAtExit = [] {
    qAddPostRoutine(&MpvPlayer::releaseAll);
    return true;
  }();
  Q_UNUSED(releasedAtExit);
  std::shared_ptr<MpvPlayer> player(new MpvPlayer(api, handle));
  if (MpvGlSurface::available()) {
    try {
      auto drawing = MpvGlSurface::create(api, handle);
      player->surface_ = co_await std::move(drawing);
    } catch (const std::exception&) {
      // A display without a usable OpenGL context: the images of the software renderer.
    }
  }
  if (!player->surface_) {
    auto surfacing = MpvSoftwareSurface::create(api, handle);
    player->surface_ = co_await std::move(surfacing);  // a throw disposes the player below
  }
  co_return player;
}

MpvPlayer::MpvPlayer(const shell::MpvApi* api, mpv_handle* handle) : api_(api), handle_(handle) {
  api_->observeProperty(handle_, kPause, "pause", MPV_FORMAT_FLAG);
  api_->observeProperty(handle_, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  api_->observeProperty(handle_, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  api_->observeProperty(handle_, kDuration, "duration", MPV_FORMAT_DOUBLE);
  api_->observeProperty(handle_, kWidth, "dwidth", MPV_FORMAT_INT64);
  api_->observeProperty(handle_, kHeight, "dheight", MPV_FORMAT_INT64);
  api_->setWakeupCallback(handle_, &MpvPlayer::onWakeup, this);
  liveMpvPlayers().push_back(this);
}

MpvPlayer::~MpvPlayer() {
  std::erase(liveMpvPlayers(), this);
  if (!handle_) return;
  // Never disposed (its surface failed): the same release, without waiting for the player.
  api_->setWakeupCallback(handle_, nullptr, nullptr);
  surface_.reset();
  QThreadPool::globalInstance()->start(
      [api = api_, handle = handle_] { api->terminateDestroy(handle); });
}

void MpvPlayer::releaseAll() {
  core::assertUiThread("MpvPlayer::releaseAll");
  // Render contexts first, surfaces still being made included: none may outlive its player.
  MpvRenderThread::releaseAll();
  for (MpvPlayer* player : std::vector<MpvPlayer*>(liveMpvPlayers())) player->releaseNow();
}

void MpvPlayer::releaseNow() {
  disposed_ = true;
  // Already destroying on a pool thread: the app's exit waits for the pool.
  if (!handle_) return;
  api_->setWakeupCallback(handle_, nullptr, nullptr);
  for (auto& [id, reply] : std::exchange(replies_, {})) reply->complete(kGivenUp);
  for (const auto& restart : std::exchange(restarts_, {})) restart->complete(kGivenUp);
  // Waits for the render context to be freed (or for the free a dispose() started).
  surface_.reset();
  api_->terminateDestroy(std::exchange(handle_, nullptr));
}

VideoSurface* MpvPlayer::surface() const {
  return surface_.get();
}

void MpvPlayer::onWakeup(void* data) {
  // libmpv's thread, under libmpv's wake-up lock: the player is alive until the callback is
  // cleared, and a queued call to a deleted object is dropped.
  auto* self = static_cast<MpvPlayer*>(data);
  if (self->readQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      self, [self] { self->readEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::readEvents() {
  Q_ASSERT(QThread::currentThread() == thread());
  readQueued_ = false;
  // A listener may dispose the player while its event is delivered.
  std::shared_ptr<MpvPlayer> self = shared_from_this();
  while (!disposed_) {
    const mpv_event* event = api_->waitEvent(handle_, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
}

void MpvPlayer::handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      if (property->format == MPV_FORMAT_NONE || !property->data) return;
      switch (event.reply_userdata) {
        case kPause:
          playing_.publish(*static_cast<const int*>(property->data) == 0);
          return;
        case kEofReached:
          completed_.publish(*static_cast<const int*>(property->data) != 0);
          return;
        case kTimePos:
          position_.publish(fromSeconds(*static_cast<const double*>(property->data)));
          return;
        case kDuration:
          duration_.publish(fromSeconds(*static_cast<const double*>(property->data)));
          return;
        case kWidth:
        case kHeight: {
          const int value = static_cast<int>(*static_cast<const int64_t*>(property->data));
          (event.reply_userdata == kWidth ? videoWidth_ : videoHeight_) = value;
          if (surface_) surface_->setVideoSize(QSize(videoWidth_, videoHeight_));
          (event.reply_userdata == kWidth ? width_ : height_).publish(value);
          return;
        }
        default:
          return;
      }
    }
    case MPV_EVENT_COMMAND_REPLY:
      if (auto found = replies_.find(event.reply_userdata); found != replies_.end()) {
        found->second->complete(event.error);
        replies_.erase(found);
      }
      return;
    case MPV_EVENT_PLAYBACK_RESTART:
      for (const auto& restart : std::exchange(restarts_, {})) restart->complete(0);
      return;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      if (end && end->reason == MPV_END_FILE_REASON_ERROR) error_.publish(true);
      return;
    }
    default:
      return;
  }
}

QCoro::Task<int> MpvPlayer::command(QByteArrayList arguments) {
  if (disposed_) co_return kGivenUp;
  std::vector<const char*> argv;
  for (const QByteArray& argument : arguments) argv.push_back(argument.constData());
  argv.push_back(nullptr);
  const quint64 id = nextReply_++;
  auto reply = std::make_shared<MpvReply>();
  const int sent = api_->commandAsync(handle_, id, argv.data());
  if (sent < 0) co_return sent;
  replies_.emplace(id, reply);
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  MpvReplyAwaiter answered{reply};
  co_return co_await answered;
}

std::shared_ptr<MpvReply> MpvPlayer::expectRestart() {
  auto reply = std::make_shared<MpvReply>();
  restarts_.push_back(reply);
  QTimer::singleShot(kRestartWaitMs, this, [reply] { reply->complete(kGivenUp); });
  return reply;
}

QCoro::Task<> MpvPlayer::setVolume(int percent) {
  auto setting = command({"set", "volume", QByteArray::number(percent)});
  co_await std::move(setting);
}

QCoro::Task<> MpvPlayer::open(QString source) {
  // The source is handed over as one argument; libmpv's own protocol prefixes apply only to
  // what the factory made (an absolute path or a signed https address).
  auto loading = command({"loadfile", source.toUtf8(), "replace"});
  const int code = co_await std::move(loading);
  if (code < 0) throw MpvOpenFailed(std::to_string(code));
}

QCoro::Task<> MpvPlayer::play() {
  auto setting = command({"set", "pause", "no"});
  co_await std::move(setting);
}

QCoro::Task<> MpvPlayer::pause() {
  auto setting = command({"set", "pause", "yes"});
  co_await std::move(setting);
}

QCoro::Task<> MpvPlayer::seek(Duration position) {
  if (disposed_) co_return;
  std::shared_ptr<MpvReply> restart = expectRestart();
  const double seconds = static_cast<double>(position.count()) / 1e6;
  auto seeking = command({"seek", QByteArray::number(seconds, 'f', 6), "absolute+exact"});
  const int code = co_await std::move(seeking);
  if (code < 0) {
    std::erase(restarts_, restart);
    co_return;
  }
  MpvReplyAwaiter restarted{restart};
  co_await restarted;
}

QCoro::Task<> MpvPlayer::dispose() {
  if (disposed_) co_return;
  disposed_ = true;
  std::shared_ptr<MpvPlayer> self = shared_from_this();
  api_->setWakeupCallback(handle_, nullptr, nullptr);
  for (auto& [id, reply] : std::exchange(replies_, {})) reply->complete(kGivenUp);
  for (const auto& restart : std::exchange(restarts_, {})) restart->complete(kGivenUp);
  if (surface_) {
    auto freeing = surface_->dispose();
    co_await std::move(freeing);
  }
  // Destroying waits for libmpv's threads: off the UI thread. Unless releaseAll() did it all
  // meanwhile.
  if (mpv_handle* handle = std::exchange(handle_, nullptr)) {
    auto destroying = core::runIn(QThreadPool::globalInstance(),
                                  [api = api_, handle] { api->terminateDestroy(handle); });
    co_await std::move(destroying);
  }
  surface_.reset();
}

}  // namespace vellora::views
