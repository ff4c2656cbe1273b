#include "app/shell/window_layout_controller.h"

namespace vellora::shell {

WindowLayoutController::WindowLayoutController(core::Stream<MgWindowBounds> boundsChanges,
                                               WindowLayoutPreferences& preferences,
                                               kit::TimerScheduler& timers, MgWindowLayout initial)
    : preferences_(preferences), timers_(timers), layout_(std::move(initial)) {
  subscription_ =
      boundsChanges.listen([this](const MgWindowBounds& bounds) { onBoundsChanged(bounds); });
}

void WindowLayoutController::onBoundsChanged(const MgWindowBounds& bounds) {
  pending_ = bounds;
  layout_ = layout_.copyWith({.bounds = std::optional(bounds)});
  saveTimer_ = timers_.singleShot(kSaveDelayMs, [this] {
    auto flushing = flushBounds();
    Q_UNUSED(flushing);
  });
}

QCoro::Task<> WindowLayoutController::flushBounds() {
  saveTimer_.cancel();
  const std::optional<MgWindowBounds> bounds = std::exchange(pending_, std::nullopt);
  if (!bounds) co_return;
  auto saving = preferences_.saveBounds(*bounds);
  co_await std::move(saving);
}

void WindowLayoutController::dispose() {
  saveTimer_.cancel();
  pending_.reset();
  subscription_.cancel();
}

}  // namespace vellora::shell
