#pragma once

#include "app/shell/window/window_collaborators.h"
#include "app/shell/window/window_settings_dialog.h"

#include <memory>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::shell {

// The window's dialogs: the settings, the keyboard-shortcuts sheet, About and the release
// notes; sign-in opens nothing yet. Without a settings dialog (none given) the settings open
// nothing. The toasts show the about screens' link failures.
class WindowDialogsOver final : public WindowDialogs {
 public:
  explicit WindowDialogsOver(const WindowCloud& cloud,
                             std::unique_ptr<WindowSettingsDialog> settings = nullptr,
                             kit::MgToastController* toasts = nullptr)
      : cloud_(cloud), settings_(std::move(settings)), toasts_(toasts) {}
  QCoro::Task<> settings(WindowContext context, WindowSettingsSection section,
                         views::SettingsDialogActions actions) override;
  QCoro::Task<> about(WindowContext context) override;
  QCoro::Task<> whatsNew(WindowContext context) override;
  QCoro::Task<> keyboardShortcuts(WindowContext context) override;
  QCoro::Task<> signIn(WindowContext) override { co_return; }

 private:
  const WindowCloud& cloud_;
  std::unique_ptr<WindowSettingsDialog> settings_;
  kit::MgToastController* toasts_;
};

}  // namespace vellora::shell
