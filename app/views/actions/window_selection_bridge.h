#pragma once

#include "app/shell/window/window_collaborators.h"

namespace vellora::library {
class LibraryFileActions;
}

namespace vellora::views {

class SelectionActions;

// The library window's selection actions (WindowSelectionActions) over the app's one
// SelectionActions, and the library's file actions for showing a file in the file manager.
// Outside the Hidden section the window's hide command asks for hideWithUnlock(): that is the
// hide with its one-time introduction. Holds both, which must outlive it. UI thread only.
class SelectionWindowBridge final : public shell::WindowSelectionActions {
 public:
  SelectionWindowBridge(SelectionActions& actions, library::LibraryFileActions& files)
      : actions_(actions), files_(files) {}

  QCoro::Task<> setFavourite(shell::WindowContext context, shell::WindowItems items,
                             bool favourite) override;
  QCoro::Task<> hideWithUnlock(shell::WindowContext context, shell::WindowItems items) override;
  QCoro::Task<> setHidden(shell::WindowContext context, shell::WindowItems items,
                          bool hidden) override;
  QCoro::Task<> copyFiles(shell::WindowContext context, shell::WindowItems items) override;
  QCoro::Task<> trash(shell::WindowContext context, shell::WindowItems items) override;
  QCoro::Task<> undoTrash(shell::WindowContext context) override;
  QCoro::Task<bool> flushPendingUndos() override;
  QCoro::Task<> openInSystemPlayer(shell::WindowContext context, library::MediaEntry item) override;
  QCoro::Task<> reveal(shell::WindowContext context, library::MediaEntry item) override;
  bool hasUndo() const override;

 private:
  SelectionActions& actions_;
  library::LibraryFileActions& files_;
};

}  // namespace vellora::views
