#pragma once

#include "app/shell/window/window_collaborators.h"
#include "app/shell/window/window_settings_dialog.h"

#include <functional>
#include <memory>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::shell {

// Opens the sign-in dialog over a window; whether it signed in.
using WindowSignInOpener = std::function<QCoro::Task<bool>(QWidget* context)>;

// The window's dialogs: the settings, the keyboard-shortcuts sheet, About, the release notes
// and sign-in. Without a settings dialog (none given) the settings open nothing; without a
// sign-in opener sign-in opens nothing. The toasts show the about screens' link failures.
class WindowDialogsOver final : public WindowDialogs {
 public:
  explicit WindowDialogsOver(const WindowCloud& cloud,
                             std::unique_ptr<WindowSettingsDialog> settings = nullptr,
                             kit::MgToastController* toasts = nullptr,
                             WindowSignInOpener signIn = {})
      : cloud_(cloud),
        settings_(std::move(settings)),
        toasts_(toasts),
        signIn_(std::move(signIn)) {}
  QCoro::Task<> settings(WindowContext context, WindowSettingsSection section,
                         views::SettingsDialogActions actions) override;
  QCoro::Task<> about(WindowContext context) override;
  QCoro::Task<> whatsNew(WindowContext context) override;
  QCoro::Task<> keyboardShortcuts(WindowContext context) override;
  QCoro::Task<> signIn(WindowContext context) override;

 private:
  const WindowCloud& cloud_;
  std::unique_ptr<WindowSettingsDialog> settings_;
  kit::MgToastController* toasts_;
  WindowSignInOpener signIn_;
};

}  // namespace vellora::shell
