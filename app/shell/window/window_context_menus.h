#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/shell/window/window_collaborators.h"
#include "app/views/data/section_items.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::shell {

class LibraryWindowState;

// The models of the window's context menus. Entries run the window actions; an entry without
// an action shows disabled. Labels come from the window's localisation scope.

// "Show in File Manager" and its Apple and Windows forms, for the platform `context` draws.
QString revealLabel(const QWidget* context);

// The menu of the items the content view asks about.
std::vector<kit::AppMenuEntry> itemContextMenu(LibraryWindowState& state, const WindowItems& items);

// The menu of a folder of the sidebar: empty when its root is not in the sidebar; reveal, and
// for a root also rescan and remove.
std::vector<kit::AppMenuEntry> folderContextMenu(LibraryWindowState& state,
                                                 const QString& folderKey);
// That menu, led for a root while signed in by the backup check item and a separator.
QCoro::Task<std::vector<kit::AppMenuEntry>> sidebarFolderMenu(LibraryWindowState& state,
                                                              QString folderKey);
// Opens sidebarFolderMenu at a global position, unless it is empty.
QCoro::Task<> showFolderContextMenu(LibraryWindowState& state, QString folderKey,
                                    QPoint globalPosition);

// An album's menu: rename, a divider, delete (the album actions confirm it). Renaming starts
// in the toolbar's title for the toolbar form when `startTitleEditor` starts it there, else in
// the album's sidebar row. The sidebar's album rows and the toolbar's album button show it.
std::vector<kit::AppMenuEntry> albumMenu(LibraryWindowState& state, qint64 albumId,
                                         bool toolbarForm = false,
                                         std::function<bool()> startTitleEditor = {});

// Whether the root is in the account's backup: none when signed out or when the excluded
// folders cannot be read ("janela: as pastas do backup não foram lidas: ").
QCoro::Task<std::optional<bool>> folderBackupMenuState(LibraryWindowState& state, QString rootId);
// The menu's check item: includes the root when it was left out and the reverse; a failure is
// logged "janela: a pasta não mudou no backup: ".
QCoro::Task<> toggleFolderBackupFromMenu(WindowBackupFacade& backup, QString rootId, bool backedUp);

// The toolbar's menu of the current root: the backup entry while signed in, then remove.
QCoro::Task<std::vector<kit::AppMenuEntry>> toolbarFolderMenu(LibraryWindowState& state,
                                                              library::LibraryRoot root);
// Opens the toolbar's folder menu, or the current album's, at the button's bottom-left corner.
QCoro::Task<> showToolbarFolderMenu(LibraryWindowState& state, library::LibraryRoot root,
                                    QWidget* button);
QCoro::Task<> showToolbarAlbumMenu(LibraryWindowState& state, QWidget* button,
                                   std::function<bool()> startTitleEditor);

// The viewer opens a video always, any other item as the window state allows.
bool viewerCanOpenItem(const LibraryWindowState& state, const library::MediaEntry& item);
// The item at the viewer's index, clamped to the last; none for an empty list.
std::optional<library::MediaEntry> viewerCurrentItem(const views::SectionItems& items, int index);

}  // namespace vellora::shell
