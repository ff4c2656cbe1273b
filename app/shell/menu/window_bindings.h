#pragma once

#include "app/kit/mg/platform_shortcuts.h"
#include "app/shell/menu/menu_callbacks.h"

#include <QString>

#include <memory>

namespace vellora::shell {

// The intents the window binds keys to. The six sections are "section-0" … "section-5".
namespace window_intents {
inline const QString addFolder = QStringLiteral("add-folder");
inline const QString newAlbum = QStringLiteral("new-album");
inline const QString rescanAll = QStringLiteral("rescan-all");
inline const QString reveal = QStringLiteral("reveal");
inline const QString undo = QStringLiteral("undo");
inline const QString copy = QStringLiteral("copy");
inline const QString favourite = QStringLiteral("favourite");
inline const QString addToAlbum = QStringLiteral("add-to-album");
inline const QString hide = QStringLiteral("hide");
inline const QString download = QStringLiteral("download");
inline const QString selectAll = QStringLiteral("select-all");
inline const QString deselectAll = QStringLiteral("deselect-all");
inline const QString selectDay = QStringLiteral("select-day");
QString section(int index);
inline const QString filter = QStringLiteral("filter");
inline const QString zoomIn = QStringLiteral("zoom-in");
inline const QString zoomOut = QStringLiteral("zoom-out");
inline const QString actualSize = QStringLiteral("actual-size");
inline const QString toggleSidebar = QStringLiteral("toggle-sidebar");
inline const QString toggleInspector = QStringLiteral("toggle-inspector");
inline const QString fullScreen = QStringLiteral("full-screen");
inline const QString keyboardShortcuts = QStringLiteral("keyboard-shortcuts");
inline const QString settings = QStringLiteral("settings");
inline const QString closeWindow = QStringLiteral("close-window");
inline const QString quit = QStringLiteral("quit");
}  // namespace window_intents

// Every window intent with its shortcut. Close Window is bound on Apple platforms only (Alt+F4
// is the desktop's). Open (Enter, the grid's) and Move to Trash are not window bindings.
std::shared_ptr<const kit::PlatformShortcutBindings> windowShortcutMap(bool applePlatform);

// The action of each intent. An absent action leaves its intent out, so its key does nothing
// here and goes on to other handlers. The six section keys are bound together while any
// section action exists; a key whose section is absent then does nothing.
kit::MgPlatformShortcuts::Actions windowActionMap(const KeyboardActions& actions);

}  // namespace vellora::shell
