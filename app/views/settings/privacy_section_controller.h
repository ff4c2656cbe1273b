#pragma once

#include "app/views/settings/settings_section_state.h"

namespace vellora::shell {
class DesktopPreferences;
}

namespace vellora::views {

class HiddenLockController;

// The minutes without input after which the Hidden section locks (1, 5, 15 or 30). A save
// stores them and lets the lock reload its delay and restart its timer. Both collaborators
// must outlive it. UI thread only.
class PrivacySectionController final : public SettingsSectionController<int> {
 public:
  PrivacySectionController(shell::DesktopPreferences& preferences, HiddenLockController& lock)
      : preferences_(preferences), lock_(lock) {}

 protected:
  QCoro::Task<int> readValue() override;
  QCoro::Task<> writeValue(int saved, int edited) override;

 private:
  shell::DesktopPreferences& preferences_;
  HiddenLockController& lock_;
};

}  // namespace vellora::views
