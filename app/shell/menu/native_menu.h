#pragma once

#include "app/kit/mg/menu_entries.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QMenuBar;

namespace vellora::shell {

// The menu bar model in the form of a platform menu bar: entries gathered in groups at the
// separators, the Apple form of each shortcut, no check marks.
struct NativeMenuEntry;

// An item: disabled exactly when it has no action.
struct NativeMenuItem {
  QString label;
  std::function<void()> action;
  std::optional<kit::KeyActivator> shortcut;
};

// A menu or submenu. Its entries are groups, or, when it has exactly one group, that group's
// members.
struct NativeMenu {
  QString title;
  std::vector<NativeMenuEntry> entries;
};

struct NativeMenuGroup {
  std::vector<NativeMenuEntry> members;
};

// A platform-provided item, always enabled.
struct NativeProvidedItem {
  kit::MgProvidedMenuItemType type;
};

struct NativeMenuEntry
    : std::variant<NativeMenuItem, NativeMenu, NativeMenuGroup, NativeProvidedItem> {
  using variant::variant;
};

// Converts the model menu by menu: a separator closes the group collected since the previous
// one, an empty group is dropped (so doubled, leading and trailing separators leave no gap);
// provided items stay only when `supported` says so; a menu left with one group holds its
// members directly.
std::vector<NativeMenu> nativeMenuBar(
    const std::vector<kit::AppMenu>& model,
    const std::function<bool(kit::MgProvidedMenuItemType)>& supported);

// The provided kinds Qt's platform menu bar has a role for (about and quit).
bool qtProvidesMenuItem(kit::MgProvidedMenuItemType type);

// Fills a menu bar (emptied first) from the converted menus: groups are parted by separators,
// provided items become actions of the matching menu role. UI thread only.
void fillMenuBar(QMenuBar& bar, const std::vector<NativeMenu>& menus);

}  // namespace vellora::shell
