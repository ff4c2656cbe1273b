#pragma once

#include "app/core/clock.h"

namespace vellora::kit {

// The clock handed to services: SystemClock::instance().now() is the current local
// date-time. Services take a `const core::Clock&` at construction instead of reading the
// system time themselves, so tests hand them a core::ManualClock (and a
// ManualTimerScheduler over it, see timer_scheduler.h) and set the time.
using SystemClock = core::RealClock;

}  // namespace vellora::kit
