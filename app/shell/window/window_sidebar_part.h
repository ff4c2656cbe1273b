#pragma once

#include "app/core/stream.h"
#include "app/shell/window/window_collaborators.h"

#include <QPointer>

namespace vellora::views {
class LibrarySidebar;
}

namespace vellora::shell {

class LibraryWindow;

// The window's sidebar: the library, albums and folders sections over the sidebar's state,
// following each new state and the current section. A folder row's toggle goes to the state
// holder when the window's sidebar is the app's holder.
class WindowSidebarPart final : public WindowPart {
 public:
  WindowSidebarPart(LibraryWindow& window, QWidget* parent);
  ~WindowSidebarPart() override;
  QWidget* widget() override;
  void refresh() override;

 private:
  LibraryWindow& window_;
  QPointer<views::LibrarySidebar> sidebar_;
  core::Subscription states_;
};

}  // namespace vellora::shell
