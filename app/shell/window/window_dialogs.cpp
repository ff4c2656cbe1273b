/*
 * Opens the window's dialogs as coroutines that finish once the awaited dialog task does. Each
 * first checks the context and any optional helper it needs, and ends without showing anything
 * when one is missing.
 */
#include "app/shell/window/window_dialogs.h"

#include "app/shell/menu/shortcut_help.h"
#include "app/views/settings/credits_view.h"
#include "app/views/settings/release_notes_view.h"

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

QCoro::Task<> WindowDialogsOver::about(WindowContext context) {
  if (!context || !toasts_) co_return;
  // The toast controller defaults to null, so the check above must stay ahead of this dereference.
  auto showing = views::showAbout(context.data(), {*toasts_, views::desktopUrlOpen()});
  co_await std::move(showing);
}

QCoro::Task<> WindowDialogsOver::whatsNew(WindowContext context) {
  if (!context) co_return;
  auto showing = views::showReleaseNotes(context.data());
  co_await std::move(showing);
}

QCoro::Task<> WindowDialogsOver::signIn(WindowContext context) {
  if (!signIn_ || !context) co_return;
  auto showing = signIn_(context.data());
  // The opener's bool is dropped here: callers of signIn learn only that the task has ended.
  co_await showing;
}

}  // namespace vellora::shell
