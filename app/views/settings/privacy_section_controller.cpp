/*
 * Loads and saves the lock delay through the preferences, and rearms the lock after a save.
 */
#include "app/views/settings/privacy_section_controller.h"

#include "app/shell/desktop_preferences.h"
#include "app/views/hidden/hidden_lock_controller.h"

namespace vellora::views {

QCoro::Task<int> PrivacySectionController::readValue() {
  auto reading = preferences_.hiddenLockMinutes();
  co_return co_await std::move(reading);
}

QCoro::Task<> PrivacySectionController::writeValue(int /*saved*/, int edited) {
  auto storing = preferences_.setHiddenLockMinutes(edited);
  co_await std::move(storing);
  // Must follow the finished store, or the lock could reload the old delay.
  auto rearming = lock_.rearm();
  co_await std::move(rearming);
}

}  // namespace vellora::views
