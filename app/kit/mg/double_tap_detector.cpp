/*
 * Remembers at most one pending tap. A late or distant tap replaces it: of nearby taps at 0, 400
 * and 600 ms, the last two pair.
 */
#include "app/kit/mg/double_tap_detector.h"

#include <QLineF>

namespace vellora::kit {

bool MgDoubleTapDetector::tap(qint64 atMs, QPointF position) {
  const bool isDouble = first_ && atMs - first_->atMs <= kMaxIntervalMs && atMs >= first_->atMs &&
                        QLineF(first_->position, position).length() <= kMaxDistance;
  if (!isDouble) {
    first_ = Tap{atMs, position};
    return false;
  }
  // Cleared before the callback, so a tap reported from inside it starts a new pair.
  first_.reset();
  if (onDoubleTap_) onDoubleTap_();
  return true;
}

}  // namespace vellora::kit
