#pragma once

#include "app/shell/window/window_collaborators.h"
#include "app/shell/window/window_settings_dialog.h"

#include <memory>

namespace vellora::shell {

// The window's dialogs: the settings and the keyboard-shortcuts sheet; the others open nothing
// yet. Without a settings dialog (none given) the settings open nothing.
class WindowDialogsOver final : public WindowDialogs {
 public:
  explicit WindowDialogsOver(const WindowCloud& cloud,
                             std::unique_ptr<WindowSettingsDialog> settings = nullptr)
      : cloud_(cloud), settings_(std::move(settings)) {}
  QCoro::Task<> settings(WindowContext context, WindowSettingsSection section,
                         views::SettingsDialogActions actions) override;
  QCoro::Task<> about(WindowContext) override { co_return; }
  QCoro::Task<> whatsNew(WindowContext) override { co_return; }
  QCoro::Task<> keyboardShortcuts(WindowContext context) override;
  QCoro::Task<> signIn(WindowContext) override { co_return; }

 private:
  const WindowCloud& cloud_;
  std::unique_ptr<WindowSettingsDialog> settings_;
};

}  // namespace vellora::shell
