#pragma once

#include <qcoro/qcorotask.h>

namespace vellora::core {

// A body for hooks, listeners and callbacks that only need to exist.
inline void emptyBody() {}

// A step awaited where a collaborator has nothing to do yet (the video player's set-up, the
// backup run's and the sync engine's clean-ups): completes at once, with no value and no effect.
template <typename T>
QCoro::Task<> emptyStep(const T&) {
  co_return;
}

}  // namespace vellora::core
