/*
 * Turns the menu bar model into a platform menu bar in two steps. nativeMenuBar first rebuilds
 * each menu as plain data, gathering its entries into groups at the separators; fillMenuBar then
 * walks that data and creates the Qt menus and actions. Both steps recurse, so a submenu is
 * treated like a top-level menu.
 */
#include "app/shell/menu/native_menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace vellora::shell {

namespace {

NativeMenu convertMenu(const kit::AppMenu& menu,
                       const std::function<bool(kit::MgProvidedMenuItemType)>& supported) {
  std::vector<NativeMenuGroup> groups;
  NativeMenuGroup current;
  // The reset after the move matters, as a moved-from vector has no guaranteed content and the
  // next group must start empty. For A, separator, separator, B the second call finds no members
  // and adds nothing, which leaves the groups {A} and {B}.
  const auto closeGroup = [&] {
    if (!current.members.empty()) groups.push_back(std::move(current));
    current = NativeMenuGroup{};
  };
  for (const kit::AppMenuEntry& entry : menu.entries) {
    if (const auto* item = std::get_if<kit::AppMenuItem>(&entry)) {
      std::optional<kit::KeyActivator> shortcut;
      if (item->shortcut) shortcut = item->shortcut->apple();
      current.members.emplace_back(NativeMenuItem{item->label, item->action, shortcut});
    } else if (const auto* submenu = std::get_if<kit::AppMenu>(&entry)) {
      current.members.emplace_back(convertMenu(*submenu, supported));
    } else if (std::holds_alternative<kit::AppMenuSeparator>(entry)) {
      closeGroup();
    } else if (const auto* provided = std::get_if<kit::AppMenuProvidedItem>(&entry)) {
      // An empty `supported` drops provided items of every kind. A group that held nothing else
      // then disappears along with its separator.
      if (supported && supported(provided->type)) {
        current.members.emplace_back(NativeProvidedItem{provided->type});
      }
    }
  }
  // The last group has no separator after it to close it.
  closeGroup();
  NativeMenu native{menu.label, {}};
  // A single group needs no parting, so its members go straight into the menu; two or more stay
  // wrapped so that addEntry can put separators between them. With no group the loop adds nothing
  // and the menu is empty.
  if (groups.size() == 1) {
    native.entries = std::move(groups.front().members);
  } else {
    for (NativeMenuGroup& group : groups) native.entries.emplace_back(std::move(group));
  }
  return native;
}

QKeySequence keySequence(const kit::KeyActivator& key) {
  // Qt names Command "Ctrl" on Apple platforms.
  Qt::KeyboardModifiers modifiers;
  if (key.meta) modifiers |= Qt::ControlModifier;
  // The two fields cross over, since Qt calls the Control key Meta there: Command+Shift+W becomes
  // ControlModifier with ShiftModifier.
  if (key.control) modifiers |= Qt::MetaModifier;
  if (key.shift) modifiers |= Qt::ShiftModifier;
  if (key.alt) modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(modifiers, key.key));
}

// Declared ahead because addEntry and addEntries call each other.
void addEntries(QMenu& menu, const std::vector<NativeMenuEntry>& entries);

void addEntry(QMenu& menu, const NativeMenuEntry& entry) {
  if (const auto* item = std::get_if<NativeMenuItem>(&entry)) {
    QAction* action = menu.addAction(item->label);
    action->setEnabled(static_cast<bool>(item->action));
    if (item->shortcut) action->setShortcut(keySequence(*item->shortcut));
    // The window binds its keys itself; the menu only shows them.
    action->setShortcutContext(Qt::WidgetShortcut);
    // The connection holds its own copy of the function, so the entry still works once the
    // converted menus are gone.
    if (item->action) QObject::connect(action, &QAction::triggered, item->action);
  } else if (const auto* submenu = std::get_if<NativeMenu>(&entry)) {
    QMenu* child = menu.addMenu(submenu->title);
    addEntries(*child, submenu->entries);
  } else if (const auto* group = std::get_if<NativeMenuGroup>(&entry)) {
    // Placed before a group and only when the menu already holds something, so there is no leading
    // or trailing separator.
    if (!menu.actions().isEmpty()) menu.addSeparator();
    addEntries(menu, group->members);
  } else if (const auto* provided = std::get_if<NativeProvidedItem>(&entry)) {
    // Only the roles Qt knows; the converter keeps no other kind.
    if (provided->type == kit::MgProvidedMenuItemType::about) {
      menu.addAction(QString())->setMenuRole(QAction::AboutRole);
    } else if (provided->type == kit::MgProvidedMenuItemType::quit) {
      menu.addAction(QString())->setMenuRole(QAction::QuitRole);
    }
  }
}

void addEntries(QMenu& menu, const std::vector<NativeMenuEntry>& entries) {
  for (const NativeMenuEntry& entry : entries) addEntry(menu, entry);
}

}  // namespace

std::vector<NativeMenu> nativeMenuBar(
    const std::vector<kit::AppMenu>& model,
    const std::function<bool(kit::MgProvidedMenuItemType)>& supported) {
  std::vector<NativeMenu> menus;
  menus.reserve(model.size());
  for (const kit::AppMenu& menu : model) menus.push_back(convertMenu(menu, supported));
  return menus;
}

// Must accept only kinds that addEntry handles: another kind would survive the conversion and then
// add no action.
bool qtProvidesMenuItem(kit::MgProvidedMenuItemType type) {
  return type == kit::MgProvidedMenuItemType::about || type == kit::MgProvidedMenuItemType::quit;
}

void fillMenuBar(QMenuBar& bar, const std::vector<NativeMenu>& menus) {
  // Without this a second fill would append its menus after the old ones.
  bar.clear();
  for (const NativeMenu& menu : menus) {
    QMenu* child = bar.addMenu(menu.title);
    addEntries(*child, menu.entries);
  }
}

}  // namespace vellora::shell
