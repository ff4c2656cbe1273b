/*
 * Holds the shared clock, whose monotonic count starts at the first instance() call.
 */
#include "app/core/clock.h"

namespace vellora::core {

RealClock& RealClock::instance() {
  static RealClock clock;
  return clock;
}

}  // namespace vellora::core
