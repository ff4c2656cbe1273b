#pragma once

#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/qf/icons.h"
#include "app/kit/theme/kit_enums.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vellora::kit {

struct AppMenuEntry;

// The shared menu model of the window: the menu bar and the context menus read the same
// entries. A caller's list is read, never changed.

// An entry that runs an action. Without an action it shows disabled.
struct AppMenuItem {
  QString label;
  std::function<void()> action;
  std::optional<PlatformShortcut> shortcut = std::nullopt;
  std::optional<QfIcons> icon = std::nullopt;
  std::optional<bool> checked = std::nullopt;
  bool enabled = true;  // read by the menu bar only
};

// A submenu.
struct AppMenu {
  QString label;
  std::vector<AppMenuEntry> entries;
};

// A dividing line.
struct AppMenuSeparator {};

// An entry that only the platform's menu bar can show; context menus drop it.
struct AppMenuProvidedItem {
  MgProvidedMenuItemType type;
};

struct AppMenuEntry : std::variant<AppMenuItem, AppMenu, AppMenuSeparator, AppMenuProvidedItem> {
  using variant::variant;
};

}  // namespace vellora::kit
