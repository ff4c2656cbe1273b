/*
 * Keeps a number of open dialogs and an open flag that trails it by one event-loop turn. Entering
 * and leaving both schedule the same comparison, so a close and an open within one turn leave the
 * flag as it was.
 */
#include "app/kit/mg/dialog_count.h"

#include "app/kit/mg/overlay_layer.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace vellora::kit {

MgDialogCount::MgDialogCount(QObject* parent) : QObject(parent) {}

bool MgDialogCount::enter(OverlayLayer* layer, bool exclusive) {
  if (exclusive && count_ > 0) return false;
  ++count_;
  emit countChanged(count_);
  followLater();
  // Lowered once, whichever comes first: the layer finishing or going away.
  auto left = std::make_shared<bool>(false);
  auto once = [this, left] {
    if (*left) return;
    *left = true;
    leave();
  };
  connect(layer, &OverlayLayer::finished, this, once);
  connect(layer, &QObject::destroyed, this, once);
  return true;
}

void MgDialogCount::leave() {
  --count_;
  emit countChanged(count_);
  followLater();
}

void MgDialogCount::followLater() {
  QTimer::singleShot(0, this, [this] {
    const bool open = count_ > 0;
    if (open == open_) return;
    open_ = open;
    emit openChanged(open_);
  });
}

MgDialogCount& modalDialogCount() {
  // Created at the first call and never deleted, so the reference stays valid until the process
  // ends.
  static auto* count = new MgDialogCount;
  return *count;
}

MgDialogCount& signInDialogCount() {
  static auto* count = new MgDialogCount;
  return *count;
}

}  // namespace vellora::kit
