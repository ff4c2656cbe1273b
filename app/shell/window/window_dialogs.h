#pragma once

#include "app/shell/window/window_collaborators.h"

namespace vellora::shell {

// The window's dialogs: the keyboard-shortcuts sheet; the others open nothing yet.
class WindowDialogsOver final : public WindowDialogs {
 public:
  explicit WindowDialogsOver(const WindowCloud& cloud) : cloud_(cloud) {}
  QCoro::Task<> settings(WindowContext, WindowSettingsSection) override { co_return; }
  QCoro::Task<> about(WindowContext) override { co_return; }
  QCoro::Task<> whatsNew(WindowContext) override { co_return; }
  QCoro::Task<> keyboardShortcuts(WindowContext context) override;
  QCoro::Task<> signIn(WindowContext) override { co_return; }

 private:
  const WindowCloud& cloud_;
};

}  // namespace vellora::shell
