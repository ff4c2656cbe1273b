#pragma once

#include "app/shell/app_identity.h"
#include "app/shell/library_section.h"
#include "app/shell/window/window_collaborators.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

namespace vellora::shell {

class LibraryWindowState;

// The callbacks the window hands its menu bar and key bindings, made anew for every build. An
// action that is not possible now is absent (empty), which shows its entry disabled and makes
// its key do nothing.
struct WindowActions {
  using Action = std::function<void()>;

  // On the target items.
  Action open;
  Action favourite;
  bool favouriteRemoves = false;  // every target item is a favourite already
  Action addToAlbum;
  Action hide;  // unhides in the Hidden section
  Action download;
  Action reveal;
  Action copy;
  Action removeFromAlbum;
  Action setCover;
  Action trash;  // purges in the cloud trash
  Action restoreFromCloudTrash;
  Action deleteForever;
  Action emptyCloudTrash;

  // Selection and view.
  Action selectAll;
  Action deselectAll;
  Action selectDay;
  Action filter;
  Action newestFirst;
  Action oldestFirst;
  bool newestFirstCurrent = true;
  Action zoomIn;
  Action zoomOut;
  Action actualSize;
  Action toggleSidebar;
  Action toggleInspectorOrInfo;
  Action toggleFullScreen;
  std::vector<std::pair<LibrarySection, Action>> sections;
  Action showCloudTrash;

  // Library and window.
  Action addFolder;
  Action rescanAll;
  Action downloadAll;  // every cloud-only item of the merged timeline
  Action newAlbum;
  Action undo;
  Action runBackupNow;
  Action pauseOrResumeBackup;
  bool backupPaused = false;  // the entry reads "resume"
  Action backupSettings;
  Action openSettings;
  Action about;
  Action whatsNew;
  Action keyboardShortcuts;
  Action helpPage;
  Action secondHelpPage;
  Action sendFeedback;
  Action quit;
  Action closeWindow;
};

// Where an action was started from: a few rules differ between the menu bar and the rest.
enum class WindowTrigger { menu, other };

// The menu bar's callbacks under their enable rules.
WindowActions windowActions(LibraryWindowState& state);

// ---- the steps behind the callbacks, also used by the context menus and the sidebar ----
// Each acts on the items it is given and does nothing for an empty list.

void openItem(LibraryWindowState& state, const library::MediaEntry& item);
void favouriteItems(LibraryWindowState& state, WindowItems items, bool favourite);
// Marks them all, or unmarks them all when every one is a favourite already.
void toggleFavouriteItems(LibraryWindowState& state, WindowItems items);
bool allFavourites(const LibraryWindowState& state, const WindowItems& items);
void addItemsToAlbum(LibraryWindowState& state, WindowItems items);
void hideItems(LibraryWindowState& state, WindowItems items);
void downloadItems(LibraryWindowState& state, WindowItems items);
void revealItems(LibraryWindowState& state, WindowItems items);
// Copies the files of the local items (nothing when none is left).
void copyItems(LibraryWindowState& state, WindowItems items);
void removeItemsFromAlbum(LibraryWindowState& state, WindowItems items);
void setAlbumCover(LibraryWindowState& state, const library::MediaEntry& item);
void trashItems(LibraryWindowState& state, WindowItems items);
void restoreFromCloudTrash(LibraryWindowState& state, WindowItems items);
void purgeFromCloudTrash(LibraryWindowState& state, WindowItems items);
void restoreOneFromCloudTrash(LibraryWindowState& state, const library::MediaEntry& item);
void openInSystemPlayer(LibraryWindowState& state, const library::MediaEntry& item);

// Picks a folder, adds it and, when the window still shows, opens its section.
QCoro::Task<> addFolder(LibraryWindowState& state);
void rescanRoot(LibraryWindowState& state, std::optional<QString> rootId);
void removeFolder(LibraryWindowState& state, const library::LibraryRoot& root);
void showFolder(LibraryWindowState& state, const QString& folderKey);
QCoro::Task<> createAlbum(LibraryWindowState& state, WindowItems items);
// The album menu's rename: the title editor when the menu came from the toolbar and the
// editor is there (`startTitleEditor` answers true), else the sidebar's inline editing.
void startRenamingAlbum(LibraryWindowState& state, qint64 albumId, bool fromToolbar,
                        const std::function<bool()>& startTitleEditor);
void openSettings(LibraryWindowState& state, WindowSettingsSection section);

// The build-time addresses of the help menu and the problem report.
struct WindowLinks {
  static QUrl communityPage();
  static QUrl webSite();
  static QString contactAddress();
  // A mail link to `address` whose subject is encoded whole into the query, so characters of
  // the text ("&", "#", "?", "+") stay part of the subject.
  static QUrl feedbackMail(const QString& address, const QString& subject);
};
inline constexpr const char* kFeedbackVersion = kAppVersion;

}  // namespace vellora::shell
