#include "app/views/inspector/status_bar_content.h"

#include "app/views/inspector/inspector_library.h"

namespace vellora::views {

StatusBarSelectionSize::StatusBarSelectionSize(kit::TimerScheduler& timers,
                                               InspectorLibrary& library,
                                               const CloudMediaRecords* records,
                                               std::function<void()> rebuild,
                                               std::function<bool()> shown)
    : timers_(timers),
      library_(library),
      records_(records),
      rebuild_(std::move(rebuild)),
      shown_(std::move(shown)) {}

StatusBarSelectionSize::~StatusBarSelectionSize() = default;

void StatusBarSelectionSize::update(const QSet<QString>& selected) {
  // The model hands over a new set for every change; an equal set (the same one, shared, is
  // compared at once) keeps the size and any pending measure.
  if (selected == selected_) return;
  selected_ = selected;
  bytes_.reset();
  timer_.cancel();
  ++generation_;
  if (selected_.isEmpty()) return;
  timer_ = timers_.singleShot(kDelayMs, [this] { measure(); });
}

void StatusBarSelectionSize::measure() {
  auto summing = sum(selected_, generation_);
  Q_UNUSED(summing);
}

QCoro::Task<> StatusBarSelectionSize::sum(QSet<QString> selected, quint64 generation) {
  const std::weak_ptr<bool> alive = alive_;
  std::optional<qint64> total;
  try {
    auto summing = selectionBytes(library_, records_, selected);
    total = co_await std::move(summing);
  } catch (const std::exception&) {
    // The bar goes on without the size.
  }
  if (alive.expired() || !total || generation_ != generation) co_return;
  if (shown_ && !shown_()) co_return;
  if (selected != selected_) co_return;
  bytes_ = total;
  if (rebuild_) rebuild_();
}

}  // namespace vellora::views
