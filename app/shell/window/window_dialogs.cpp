#include "app/shell/window/window_dialogs.h"

#include "app/shell/menu/shortcut_help.h"

namespace vellora::shell {

QCoro::Task<> WindowDialogsOver::settings(WindowContext context, WindowSettingsSection section,
                                          views::SettingsDialogActions actions) {
  if (!settings_ || !context) co_return;
  auto showing = settings_->open(context, section, std::move(actions));
  co_await std::move(showing);
}

QCoro::Task<> WindowDialogsOver::keyboardShortcuts(WindowContext context) {
  if (!context) co_return;
  co_await showShortcutHelp(context.data(), cloud_.enabled());
}

}  // namespace vellora::shell
