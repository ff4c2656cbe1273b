/*
 * Builds the library sidebar from the window's state and keeps it current along two paths: sidebar
 * states arrive by subscription, while the current section is read from the navigation at each
 * refresh().
 */
#include "app/shell/window/window_sidebar_part.h"

#include "app/shell/window/library_window.h"
#include "app/shell/window/window_adapters.h"
#include "app/shell/window/window_context_menus.h"
#include "app/views/sidebar/sidebar_state_holder.h"
#include "app/views/sidebar/window_sidebar.h"

namespace vellora::shell {

WindowSidebarPart::WindowSidebarPart(LibraryWindow& window, QWidget* parent) : window_(window) {
  LibraryWindowState& state = window.state();
  WindowSidebar& sidebar = state.services().sidebar;
  auto* over = dynamic_cast<WindowSidebarOver*>(&sidebar);
  // Stays null when the sidebar service is not a WindowSidebarOver; the toggled callback then does
  // nothing.
  views::SidebarStateHolder* holder = over ? &over->holder() : nullptr;
  auto albumMenu = [&state](const views::AlbumSummary& album) {
    return shell::albumMenu(state, album.id);
  };
  auto toggled = [holder](const QString& key, bool open) {
    if (holder) holder->add(views::SidebarFolderToggled{key, open});
  };
  sidebar_ = new views::LibrarySidebar(
      views::windowSidebarInputs(state, std::move(albumMenu), std::move(toggled)), sidebar.state(),
      parent);
  sidebar_->setObjectName(QStringLiteral("window-sidebar"));
  states_ = sidebar.states().listen([this](const views::SidebarState& next) {
    if (sidebar_) sidebar_->setState(next);
  });
}

WindowSidebarPart::~WindowSidebarPart() {
  // The listener captures this, so it is cancelled before the widget goes. If the parent has
  // already deleted the sidebar, the QPointer is null and the delete does nothing.
  states_.cancel();
  delete sidebar_.data();
}

QWidget* WindowSidebarPart::widget() {
  return sidebar_;
}

void WindowSidebarPart::refresh() {
  if (!sidebar_) return;
  sidebar_->setCurrentSection(window_.state().navigation().currentSection());
}

}  // namespace vellora::shell
