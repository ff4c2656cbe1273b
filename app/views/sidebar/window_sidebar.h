#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/views/data/album_list.h"
#include "app/views/sidebar/library_sidebar.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vellora::shell {
class LibraryWindowState;
}

namespace vellora::views {

// An album's menu: Rename (runs `rename`), a divider, Delete Album… (runs `remove`). The album
// rows' context menu and the toolbar's album button use it.
std::vector<kit::AppMenuEntry> albumMenuEntries(const QWidget* context,
                                                std::function<void()> rename,
                                                std::function<void()> remove);

// The sidebar's inputs from the library window's state: the current section and navigation,
// add folder, new album (the menu's rule), the album menu (`albumMenu`, the window's sidebar
// form), rename, drops, reorder and the folder menu through the window's album actions, and the
// album being renamed. `folderToggled` sends the state holder its SidebarFolderToggled.
LibrarySidebarInputs windowSidebarInputs(
    shell::LibraryWindowState& state,
    std::function<std::vector<kit::AppMenuEntry>(const AlbumSummary&)> albumMenu,
    std::function<void(const QString& folderKey, bool expanded)> folderToggled);

}  // namespace vellora::views
