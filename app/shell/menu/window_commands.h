#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/kit/mg/platform_shortcuts.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace vellora::shell {

class LibraryWindowState;

// The one command set of a build of the library window: its menus and its key bindings, both
// from the same window callbacks.
struct WindowCommands {
  std::vector<kit::AppMenu> menus;
  std::shared_ptr<const kit::PlatformShortcutBindings> bindings;
  kit::MgPlatformShortcuts::Actions actions;
};

// Built from the window's callbacks under their enable rules (windowActions), for the platform
// `context` is drawn for. The bindings object is the same for every build on one platform.
WindowCommands windowCommands(LibraryWindowState& state, const QWidget* context,
                              bool inspectorVisible, bool sidebarVisible);

}  // namespace vellora::shell
