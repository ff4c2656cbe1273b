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
// The pane setters change the live layout, publish it on layoutChanges() and write their one
// key at once. A set* setter does nothing when the value is what the layout holds already (a
// width that is not a number is always written); a toggle always writes. Widths are stored as
// given ("300.0"): the clamps apply when the layout is read at start.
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

  core::Stream<MgWindowLayout> layoutChanges() const { return layoutChanges_.stream(); }
  QCoro::Task<> setSidebarVisible(bool visible);
  QCoro::Task<> toggleSidebar();
  QCoro::Task<> setInspectorVisible(bool visible);
  QCoro::Task<> toggleInspector();
  QCoro::Task<> setSidebarWidth(double width);
  QCoro::Task<> setInspectorWidth(double width);

 private:
  WindowLayoutPreferences& preferences_;
  kit::TimerScheduler& timers_;
  MgWindowLayout layout_;
  std::optional<MgWindowBounds> pending_;
  kit::Timer saveTimer_;
  core::Subscription subscription_;
  core::Publisher<MgWindowLayout> layoutChanges_;

  QCoro::Task<> apply(MgWindowLayout next, QString key, QString text);
};

}  // namespace vellora::shell
