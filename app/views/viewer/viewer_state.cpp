/*
 * Keeps the viewer's state between the window's updates and decides which items may open. An
 * update compares the window's index with the last reported one, then points the video controller
 * at the current item or at nothing. Reports on cloud photos wait for the event loop, then replace
 * the published map and emit a signal.
 */
#include "app/views/viewer/viewer_state.h"

#include "app/library/media_bridge.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace vellora::views {

bool ViewerPage::canOpenItem(const library::MediaEntry& item) const {
  if (item.kind() == library::MediaKind::video) return true;
  if (item.origin() == library::MediaOrigin::cloud) return true;
  const QString name = item.name();
  if (name.isEmpty()) return true;
  return isSupportedFile ? isSupportedFile(name) : library::MediaBridge::isSupportedFile(name);
}

std::optional<library::MediaEntry> currentItemOf(const ViewerPage& page) {
  if (page.items.empty()) return std::nullopt;
  // The empty check must come first, as std::clamp needs a range of at least one index. With 5
  // items, index 9 gives item 4.
  const int last = int(page.items.size()) - 1;
  return page.items[std::size_t(std::clamp(page.index, 0, last))];
}

bool isCloudOnlyPhoto(const library::MediaEntry& item) {
  return item.origin() == library::MediaOrigin::cloud && item.kind() == library::MediaKind::image;
}

ViewerState::ViewerState(const ViewerPage& page, QObject* parent)
    : QObject(parent), lastReportedIndex_(page.index) {
  video_ = page.video.makeController ? page.video.makeController() : nullptr;
  // Keeps video_ non-null, which syncVideoController and videoController() rely on.
  if (!video_) video_ = std::make_unique<StandInVideoController>();
  syncVideoController(page);
}

ViewerState::~ViewerState() {
  if (video_) video_->openItem(std::nullopt);
}

bool ViewerState::update(const ViewerPage& page) {
  bool restarted = false;
  // An index already stored through setLastReportedIndex matches here, so the strip is not
  // restarted for it.
  if (page.index != lastReportedIndex_) {
    lastReportedIndex_ = page.index;
    ++generation_;
    restarted = true;
  }
  syncVideoController(page);
  return restarted;
}

void ViewerState::syncVideoController(const ViewerPage& page) {
  Q_ASSERT_X(QThread::currentThread() == thread(), "ViewerState", "UI thread only");
  std::optional<library::MediaEntry> item = currentItemOf(page);
  if (item && item->kind() == library::MediaKind::video && page.canOpenItem(*item) &&
      !page.videoUnavailable) {
    video_->openItem(item);
  } else {
    video_->openItem(std::nullopt);
  }
}

void ViewerState::reportCloudImage(const QString& key, images::ViewerCloudImageState state) {
  const auto found = cloudStates_.constFind(key);
  if (found != cloudStates_.cend() && *found == state) return;
  // The image reports while a frame is built; the map changes after it, and only while the
  // viewer is still there.
  QTimer::singleShot(0, this, [this, key, state] {
    // Checked again because two equal reports can both be queued before either runs; the second
    // then emits nothing.
    const auto now = cloudStates_.constFind(key);
    if (now != cloudStates_.cend() && *now == state) return;
    CloudImageStates next = cloudStates_;
    next.insert(key, state);
    cloudStates_ = std::move(next);
    emit cloudImageStatesChanged();
  });
}

}  // namespace vellora::views
