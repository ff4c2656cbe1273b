#pragma once

#include "app/kit/theme/kit_enums.h"

#include <QString>

#include <functional>

namespace vellora::kit {

// One queued toast. Equal when id, message, kind and whether there is an action agree (the
// action itself cannot be compared).
struct MgToast {
  static constexpr int kDurationMs = 5000;

  int id = 0;
  QString message;
  std::function<void()> action;  // empty: no action button
  MgToastKind kind = MgToastKind::info;

  friend bool operator==(const MgToast& a, const MgToast& b) {
    return a.id == b.id && a.message == b.message && a.kind == b.kind &&
           static_cast<bool>(a.action) == static_cast<bool>(b.action);
  }
};

}  // namespace vellora::kit
