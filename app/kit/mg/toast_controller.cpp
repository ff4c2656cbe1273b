/*
 * Keeps the toast queue and the single overlay layer that displays it. Each change builds a new
 * list and passes it to setToasts(), which swaps the shared pointer and signals, so a list
 * obtained earlier from toasts() stays unchanged. The layer is created by show() when none is
 * present and removed once dismiss() or clear() empties the list.
 */
#include "app/kit/mg/toast_controller.h"

#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/toast_stack.h"

namespace vellora::kit {

MgToastController::MgToastController(TimerScheduler& timers, QObject* parent)
    : QObject(parent), timers_(timers), toasts_(std::make_shared<std::vector<MgToast>>()) {}

MgToastController::~MgToastController() {
  removeOverlay();
}

void MgToastController::show(QWidget* context, QString message, MgToastKind kind,
                             std::function<void()> action) {
  Q_ASSERT(context);
  OverlayHost* host = OverlayHost::forWidget(context);
  std::vector<MgToast> list = *toasts_;
  list.push_back(MgToast{nextId_++, std::move(message), std::move(action), kind});
  // Drops from the front, where the oldest are: with ids 0 to 3 queued, 0 goes and 1, 2, 3 stay.
  if (list.size() > static_cast<size_t>(kLimit)) {
    list.erase(list.begin(), list.end() - kLimit);
  }
  setToasts(std::move(list));
  // The window may have been rebuilt under a new root since the layer went in.
  if (entry_ && (overlay_ != host || !overlay_)) removeOverlay();
  if (entry_) return;
  overlay_ = host;
  auto* stack = new MgToastStack(*this, context);
  entry_ = stack;
  host->insert(stack);
  stack->rebuild();
}

void MgToastController::dismiss(int id) {
  std::vector<MgToast> list;
  list.reserve(toasts_->size());
  for (const MgToast& toast : *toasts_) {
    if (toast.id != id) list.push_back(toast);
  }
  setToasts(std::move(list));
  if (toasts_->empty()) removeOverlay();
}

void MgToastController::removeOverlay() {
  // The members are cleared before finish() runs, so a call back into the controller from there
  // finds no layer to close twice.
  QPointer<OverlayLayer> entry = entry_;
  entry_ = nullptr;
  overlay_ = nullptr;
  if (entry) entry->finish();
}

void MgToastController::clear() {
  setToasts({});
  removeOverlay();
}

void MgToastController::setToasts(std::vector<MgToast> list) {
  toasts_ = std::make_shared<const std::vector<MgToast>>(std::move(list));
  emit toastsChanged();
}

}  // namespace vellora::kit
