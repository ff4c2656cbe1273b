/*
 * Passes the window's item commands on to SelectionActions, and revealing a file to the file
 * actions. It keeps no state of its own here: the pending undos and the rules for dialogs and
 * toasts stay with the actions. Where the window's command has no answer but the action gives a
 * bool, a small coroutine awaits the action and drops the bool; where the types match, the task is
 * returned as it is.
 */
#include "app/views/actions/window_selection_bridge.h"

#include "app/library/file_actions.h"
#include "app/views/actions/selection_actions.h"

namespace vellora::views {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> SelectionWindowBridge::setFavourite(shell::WindowContext context,
                                                  shell::WindowItems items, bool favourite) {
  auto marking = actions_.setFavourite(std::move(context), std::move(items), favourite);
  // Awaiting keeps the caller's task open until the action is done and lets an exception reach it.
  co_await std::move(marking);
}

QCoro::Task<> SelectionWindowBridge::hideWithUnlock(shell::WindowContext context,
                                                    shell::WindowItems items) {
  // This path may show the introduction first; setHidden below goes directly to the write and
  // serves both directions.
  auto hiding = actions_.hideWithIntro(std::move(context), std::move(items));
  co_await std::move(hiding);
}

QCoro::Task<> SelectionWindowBridge::setHidden(shell::WindowContext context,
                                               shell::WindowItems items, bool hidden) {
  auto hiding = actions_.setHidden(std::move(context), std::move(items), hidden);
  co_await std::move(hiding);
}

QCoro::Task<> SelectionWindowBridge::copyFiles(shell::WindowContext context,
                                               shell::WindowItems items) {
  auto copying = actions_.copyFiles(std::move(context), std::move(items));
  co_await std::move(copying);
}

QCoro::Task<> SelectionWindowBridge::trash(shell::WindowContext context, shell::WindowItems items) {
  auto moving = actions_.moveToTrash(std::move(context), std::move(items));
  co_await std::move(moving);
}

QCoro::Task<> SelectionWindowBridge::undoTrash(shell::WindowContext context) {
  // No entry is passed, so the newest pending move is undone.
  return actions_.undoTrash(std::move(context));
}

QCoro::Task<bool> SelectionWindowBridge::flushPendingUndos() {
  return actions_.flushPendingUndos();
}

QCoro::Task<> SelectionWindowBridge::openInSystemPlayer(shell::WindowContext context,
                                                        library::MediaEntry item) {
  return actions_.openInSystemPlayer(std::move(context), std::move(item));
}

QCoro::Task<> SelectionWindowBridge::reveal(shell::WindowContext context,
                                            library::MediaEntry item) {
  // The file actions get the item's key, not the entry.
  return files_.revealInFinder(std::move(context), item.key());
}

bool SelectionWindowBridge::hasUndo() const {
  return actions_.canUndo();
}

}  // namespace vellora::views
