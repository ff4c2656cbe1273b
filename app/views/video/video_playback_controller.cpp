/*
 * Opens, drives and closes the viewer's current video. openItem() closes the old handle, records
 * the new key, then creates, mutes, opens and plays the new one; a newer call can overtake it at
 * any wait, so it compares key and handle again before going on. Dragging goes through
 * startScrub(), seekTo() and endScrub(), with one loop sending the pending position. closeVideo()
 * detaches the handle before it waits, which is how the other coroutines notice that their video
 * is gone.
 */
#include "app/views/video/video_playback_controller.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/views/video/video_source_factory.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::views {

VideoPlaybackController::VideoPlaybackController(VideoSourceFactory& sources, QObject* parent)
    : QObject(parent), sources_(sources) {}

VideoPlaybackController::~VideoPlaybackController() {
  if (!disposed_) dispose();
}

bool VideoPlaybackController::hasFailed() const {
  return openFailed_ || (handle_ && handle_->state().error);
}

void VideoPlaybackController::notify() {
  if (!disposed_) emit changed();
}

QCoro::Task<> VideoPlaybackController::openItem(std::optional<library::MediaEntry> item) {
  Q_ASSERT(QThread::currentThread() == thread());
  // Items that are not videos count as no key, so they close the current video and open nothing.
  const std::optional<QString> key =
      item && item->kind() == library::MediaKind::video ? std::optional(item->key()) : std::nullopt;
  if (key == currentKey_) co_return;
  // Tested before any member is read after a wait, since the controller may be destroyed by then.
  std::weak_ptr<int> alive = alive_;
  auto closing = closeVideo();
  co_await std::move(closing);
  if (alive.expired() || disposed_) co_return;
  currentKey_ = key;
  openFailed_ = false;
  notify();
  if (!key) co_return;

  std::shared_ptr<VideoPlayerHandle> handle;
  try {
    auto creating = sources_.create(*item);
    handle = co_await std::move(creating);
  } catch (const std::exception& error) {
    core::logLine(u"visualizador", u"falha ao criar o vídeo: "_s + core::errorTypeName(error));
  }
  // With items A then B opened quickly, A's handle can arrive when the key is already B; it is
  // disposed without ever becoming current.
  if (alive.expired() || disposed_ || currentKey_ != key) {
    // A later item took over, or the viewer went: this handle lost.
    if (handle) handle->dispose();
    co_return;
  }
  if (!handle) {
    openFailed_ = true;
    notify();
    co_return;
  }
  handle_ = handle;
  // Subscribed before open(), so state changes during opening reach the listeners too.
  handleStates_ = handle->states().listen([this](const VideoPlaybackState&) { notify(); });
  notify();
  // A new handle starts unmuted, so the kept choice is applied before it opens.
  auto muting = handle->setMuted(muted_);
  co_await std::move(muting);
  auto opening = handle->open();
  co_await std::move(opening);
  // Comparing handles as well as keys catches a close that left the key unchanged.
  if (alive.expired() || disposed_ || currentKey_ != key || handle_ != handle) co_return;
  if (handle->state().error) {
    notify();
  } else {
    handle->play();
  }
}

QCoro::Task<> VideoPlaybackController::closeVideo() {
  // Taken out before the first wait, so a second close finds nothing and the handle is disposed
  // once.
  std::shared_ptr<VideoPlayerHandle> handle = std::exchange(handle_, nullptr);
  pendingSeek_.reset();
  // The old loop may still be waiting on its seek; clearing the flag lets the next video start its
  // own.
  seekLoopRunning_ = false;
  if (!handle) co_return;
  handleStates_.cancel();
  // From here on only the local handle is used, so the close can finish after the controller is
  // gone.
  auto pausing = handle->pause();
  co_await std::move(pausing);
  auto releasing = handle->dispose();
  co_await std::move(releasing);
}

void VideoPlaybackController::togglePlay() {
  if (!handle_ || !handle_->state().ready) return;
  if (handle_->state().playing) {
    handle_->pause();
  } else {
    handle_->play();
  }
}

void VideoPlaybackController::toggleMute() {
  muted_ = !muted_;
  notify();
  if (handle_) handle_->setMuted(muted_);
}

void VideoPlaybackController::seekTo(Duration position) {
  pendingSeek_ = position;
  // A running loop picks up the new position itself. If 10 s, 20 s and 30 s arrive during the
  // first seek, the player gets 10 s and then 30 s.
  if (!seekLoopRunning_) runSeekLoop();
}

QCoro::Task<> VideoPlaybackController::runSeekLoop() {
  std::weak_ptr<int> alive = alive_;
  seekLoopRunning_ = true;
  while (pendingSeek_ && handle_) {
    const Duration position = *std::exchange(pendingSeek_, std::nullopt);
    std::shared_ptr<VideoPlayerHandle> handle = handle_;
    auto seeking = handle->seek(position);
    co_await std::move(seeking);
    if (alive.expired()) co_return;
    // closeVideo() ended this loop; a newer loop may already run.
    if (handle_ != handle) co_return;
  }
  seekLoopRunning_ = false;
}

void VideoPlaybackController::startScrub(Duration position) {
  if (!handle_) return;
  // Remembered so that endScrub() resumes only a video that was playing before the drag.
  wasPlaying_ = handle_->state().playing;
  if (wasPlaying_) handle_->pause();
  seekTo(position);
}

QCoro::Task<> VideoPlaybackController::endScrub(Duration position) {
  // A position still pending must not be sent after the final one.
  pendingSeek_.reset();
  if (!handle_) co_return;
  std::weak_ptr<int> alive = alive_;
  std::shared_ptr<VideoPlayerHandle> handle = handle_;
  auto seeking = handle->seek(position);
  co_await std::move(seeking);
  if (alive.expired()) co_return;
  // Playback resumes only if the same video is still current after the seek.
  if (wasPlaying_ && handle_ == handle) {
    auto playing = handle->play();
    co_await std::move(playing);
    if (alive.expired()) co_return;
  }
  wasPlaying_ = false;
}

void VideoPlaybackController::seekNow(Duration position) {
  if (handle_) handle_->seek(position);
}

void VideoPlaybackController::seekBy(Duration delta) {
  if (!handle_ || !handle_->state().ready) return;
  const VideoPlaybackState& state = handle_->state();
  // At 58 s of 60 s, a step of +5 s gives 60 s. The inner max keeps the upper bound from falling
  // below the lower, which std::clamp does not allow.
  const Duration target =
      std::clamp(state.position + delta, Duration(0), std::max(state.duration, Duration(0)));
  handle_->seek(target);
}

void VideoPlaybackController::dispose() {
  if (disposed_) return;
  // Set first, so notify() stays silent and coroutines still opening a video give up after their
  // wait.
  disposed_ = true;
  // The task runs at once up to its first wait, so the handle is already detached when this
  // returns.
  closeVideo();
  disconnect(this, &VideoPlaybackController::changed, nullptr, nullptr);
}

}  // namespace vellora::views
