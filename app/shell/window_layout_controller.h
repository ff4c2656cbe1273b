#pragma once

#include "app/core/stream.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/shell/window_bounds.h"
#include "app/shell/window_layout_preferences.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::shell {

// The live layout of the main window. Follows the window's placement changes and saves the
// newest bounds 500 ms after the last one; flushBounds() saves them at once (the before-close
// task does, so a move just before closing is not lost). dispose() drops unsaved bounds.
//
// The preferences and the scheduler must outlive it. UI thread only.
class WindowLayoutController {
 public:
  static constexpr qint64 kSaveDelayMs = 500;

  WindowLayoutController(core::Stream<MgWindowBounds> boundsChanges,
                         WindowLayoutPreferences& preferences, kit::TimerScheduler& timers,
                         MgWindowLayout initial = {});
  WindowLayoutController(const WindowLayoutController&) = delete;
  WindowLayoutController& operator=(const WindowLayoutController&) = delete;

  const MgWindowLayout& layout() const { return layout_; }
  const std::optional<MgWindowBounds>& pendingBounds() const { return pending_; }

  void onBoundsChanged(const MgWindowBounds& bounds);
  QCoro::Task<> flushBounds();
  void dispose();

 private:
  WindowLayoutPreferences& preferences_;
  kit::TimerScheduler& timers_;
  MgWindowLayout layout_;
  std::optional<MgWindowBounds> pending_;
  kit::Timer saveTimer_;
  core::Subscription subscription_;
};

}  // namespace vellora::shell
