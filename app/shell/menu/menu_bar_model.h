#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/shell/menu/menu_callbacks.h"

#include <QWidget>

#include <vector>

namespace vellora::shell {

// The window's menus in order: on Apple platforms first the app menu ("Vellora"), then File,
// Edit, View, Item, Backup, on Apple platforms Window, and Help. Elsewhere File ends with
// Settings and Quit and Help with About. Labels come from the localisation scope of `context`
// and the platform is the one `context` is drawn for. Every entry is enabled exactly when its
// action is there. The day-order entries, Sidebar and Info carry check marks; Open and Move to
// Trash show their keys only elsewhere than on Apple platforms.
std::vector<kit::AppMenu> buildMenuBarModel(const QWidget* context, const MenuCallbacks& callbacks,
                                            bool inspectorVisible, bool sidebarVisible);

}  // namespace vellora::shell
