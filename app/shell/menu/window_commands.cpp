/*
 * Gathers the window's menus and key bindings from a single reading of its callbacks, so a menu
 * entry and its key run the same action.
 */
#include "app/shell/menu/window_commands.h"

#include "app/shell/menu/menu_bar_model.h"
#include "app/shell/menu/window_bindings.h"
#include "app/shell/window/library_window_state.h"

namespace vellora::shell {

WindowCommands windowCommands(LibraryWindowState& state, const QWidget* context,
                              bool inspectorVisible, bool sidebarVisible) {
  WindowActions actions = windowActions(state);
  WindowCommands commands;
  // Has to come before the menus are built, since that step moves `actions` away; this one only
  // copies from it.
  commands.actions = windowActionMap(KeyboardActions::from(actions));
  commands.bindings = windowShortcutMap(kit::isAppleTarget(kit::targetPlatformOf(context)));
  commands.menus = buildMenuBarModel(
      context, MenuCallbacks::from(std::move(actions), state.inSection(SectionKind::hidden)),
      inspectorVisible, sidebarVisible);
  return commands;
}

}  // namespace vellora::shell
