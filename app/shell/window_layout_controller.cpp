/*
 * Keeps the current window layout in memory and decides when each part of it reaches the
 * preferences. Bounds arrive through the subscription made in the constructor, update layout_
 * without being published, and wait in pending_ until the timer or an outside flushBounds() call
 * writes them. The pane setters and toggles go through apply(), which publishes on layoutChanges()
 * and writes in the same call. The two paths share only layout_ and the preferences.
 */
#include "app/shell/window_layout_controller.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vellora::shell {

namespace {

// A width as real-number text: "260.0", "300.5".
QString layoutWidthText(double width) {
  // The shortest digits that read back to the same double: 260 gives "260" and becomes "260.0",
  // while 300.5 already has its point. An exponent form, nan and inf stay as they are, since a
  // suffix would leave text that no longer parses.
  const QString text = QString::number(width, 'g', QLocale::FloatingPointShortest);
  const bool plain = !text.contains(u'.') && !text.contains(u'e') && std::isfinite(width);
  return plain ? text + u".0"_s : text;
}

QString layoutFlagText(bool value) {
  return value ? u"true"_s : u"false"_s;
}

}  // namespace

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
  // Each new placement starts the delay again, so moves at 0, 300 and 600 ms end in one write at
  // about 1100 ms.
  saveTimer_ = timers_.singleShot(kSaveDelayMs, [this] {
    auto flushing = flushBounds();
    Q_UNUSED(flushing);
  });
}

QCoro::Task<> WindowLayoutController::flushBounds() {
  saveTimer_.cancel();
  // Emptied before the await: bounds that arrive during the save are kept for the next flush, and
  // a second flush meanwhile finds nothing to write.
  const std::optional<MgWindowBounds> bounds = std::exchange(pending_, std::nullopt);
  if (!bounds) co_return;
  auto saving = preferences_.saveBounds(*bounds);
  co_await std::move(saving);
}

void WindowLayoutController::dispose() {
  saveTimer_.cancel();
  // Without this a later flushBounds() would still write the dropped bounds.
  pending_.reset();
  subscription_.cancel();
}

QCoro::Task<> WindowLayoutController::apply(MgWindowLayout next, QString key, QString text) {
  // Stored and published before the write begins, so listeners learn of the change without waiting
  // for the store.
  layout_ = std::move(next);
  layoutChanges_.publish(layout_);
  // The preferences take the key without its "desktop_" prefix (WindowLayoutPreferences).
  auto writing = preferences_.write(std::move(key), std::move(text));
  co_await std::move(writing);
}

QCoro::Task<> WindowLayoutController::setSidebarVisible(bool visible) {
  if (visible == layout_.sidebarVisible) co_return;
  auto applying = apply(layout_.copyWith({.sidebarVisible = visible}),
                        WindowLayoutPreferences::kSidebarVisible, layoutFlagText(visible));
  co_await std::move(applying);
}

QCoro::Task<> WindowLayoutController::toggleSidebar() {
  const bool visible = !layout_.sidebarVisible;
  auto applying = apply(layout_.copyWith({.sidebarVisible = visible}),
                        WindowLayoutPreferences::kSidebarVisible, layoutFlagText(visible));
  co_await std::move(applying);
}

QCoro::Task<> WindowLayoutController::setInspectorVisible(bool visible) {
  if (visible == layout_.inspectorVisible) co_return;
  auto applying = apply(layout_.copyWith({.inspectorVisible = visible}),
                        WindowLayoutPreferences::kInspectorVisible, layoutFlagText(visible));
  co_await std::move(applying);
}

QCoro::Task<> WindowLayoutController::toggleInspector() {
  const bool visible = !layout_.inspectorVisible;
  auto applying = apply(layout_.copyWith({.inspectorVisible = visible}),
                        WindowLayoutPreferences::kInspectorVisible, layoutFlagText(visible));
  co_await std::move(applying);
}

QCoro::Task<> WindowLayoutController::setSidebarWidth(double width) {
  if (width == layout_.sidebarWidth) co_return;  // NaN never equals: written
  auto applying = apply(layout_.copyWith({.sidebarWidth = width}),
                        WindowLayoutPreferences::kSidebarWidth, layoutWidthText(width));
  co_await std::move(applying);
}

QCoro::Task<> WindowLayoutController::setInspectorWidth(double width) {
  if (width == layout_.inspectorWidth) co_return;
  auto applying = apply(layout_.copyWith({.inspectorWidth = width}),
                        WindowLayoutPreferences::kInspectorWidth, layoutWidthText(width));
  co_await std::move(applying);
}

}  // namespace vellora::shell
