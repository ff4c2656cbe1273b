#pragma once

#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/kit/mg/menu_entries.h"
#include "app/l10n/hour_format.h"
#include "app/library/library_root.h"
#include "app/library/media_entry.h"
#include "app/shell/window/backup_status.h"
#include "app/views/data/album_list.h"
#include "app/views/hidden/hidden_lock_controller.h"
#include "app/views/settings/settings_dialog_actions.h"
#include "app/views/sidebar/sidebar_state.h"
#include "app/views/state/library_view_state.h"

#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

// What the library window asks of services that live outside the shell. Each is a small
// interface so that the window state does not depend on how a service is built; the window's
// own stand-ins (window_stand_ins.h) answer for the services that the app does not have yet.
// Every call is made on the UI thread; a context that is gone shows nothing more.

namespace vellora::shell {

class SectionNavigation;

using WindowContext = QPointer<QWidget>;
using WindowItems = std::vector<library::MediaEntry>;

// The actions on the selected items: favourites, Hidden, copy, the trash with its undo, the
// system player and the file manager. Each logs and toasts its own failures.
class WindowSelectionActions {
 public:
  virtual ~WindowSelectionActions() = default;
  virtual QCoro::Task<> setFavourite(WindowContext context, WindowItems items, bool favourite) = 0;
  // Asks for the unlock of the Hidden section when it is needed, then hides.
  virtual QCoro::Task<> hideWithUnlock(WindowContext context, WindowItems items) = 0;
  virtual QCoro::Task<> setHidden(WindowContext context, WindowItems items, bool hidden) = 0;
  virtual QCoro::Task<> copyFiles(WindowContext context, WindowItems items) = 0;
  virtual QCoro::Task<> trash(WindowContext context, WindowItems items) = 0;
  virtual QCoro::Task<> undoTrash(WindowContext context) = 0;
  // The before-close task: ends the undo periods still open; true when all succeeded.
  virtual QCoro::Task<bool> flushPendingUndos() = 0;
  virtual QCoro::Task<> openInSystemPlayer(WindowContext context, library::MediaEntry item) = 0;
  virtual QCoro::Task<> reveal(WindowContext context, library::MediaEntry item) = 0;
  virtual bool hasUndo() const = 0;
};

// The lock of the Hidden section.
class WindowHiddenLock {
 public:
  virtual ~WindowHiddenLock() = default;
  virtual const core::ValueNotifier<bool>& unlocked() const = 0;
  // Entering the section (true) reloads the lock's duration; leaving it (false) locks it.
  virtual void setActive(bool active) = 0;
  virtual QCoro::Task<> reloadDuration() = 0;
  // The last unlock succeeded only because the computer has no password.
  virtual const core::ValueNotifier<bool>& openedUnsecured() const = 0;
  // Asks the platform to confirm the owner; requests while one runs share it.
  virtual QCoro::Task<views::HiddenUnlockResult> unlock(QString reason) = 0;
  // Opens the section without asking, for a system without local authentication.
  virtual void openWithoutLock() = 0;
  virtual void lockNow() = 0;
};

// The backup engine as the window uses it: the status it follows, the card's notices, the
// introduction, the two menu actions and the folder setting.
class WindowBackupFacade {
 public:
  virtual ~WindowBackupFacade() = default;
  // Starts following the status (the first value may come at once); stop() ends it.
  virtual core::Stream<BackupStatus> statusChanges() const = 0;
  virtual void startWatching() = 0;
  virtual void stopWatching() = 0;
  virtual std::vector<BackupNotice> notices(const BackupStatus& status, QDateTime now) const = 0;
  // True when signed out, or when the stored answer is the signed-in account's id.
  virtual QCoro::Task<bool> isIntroAnswered() = 0;
  virtual void showIntro(WindowContext context, BackupStatus status) = 0;
  virtual QCoro::Task<> sendNow() = 0;
  virtual QCoro::Task<> pauseOrResume() = 0;
  // The root ids left out of the account's backup.
  virtual QCoro::Task<QSet<QString>> excludedFolders() = 0;
  virtual QCoro::Task<> setFolderIncluded(QString rootId, bool included) = 0;
  // "backup_card_dismissed" for an account.
  virtual QCoro::Task<std::optional<QString>> dismissedCard(QString accountId) = 0;
  virtual QCoro::Task<> setDismissedCard(QString accountId, QString noticeId) = 0;
  // The upload speed in bytes per second while the followed status shows files being sent.
  virtual std::optional<qint64> speed() const { return std::nullopt; }
  virtual core::Stream<std::optional<qint64>> speedChanges() const { return {}; }
  // The clock the user chose for times of day; none while unset.
  virtual std::optional<l10n::TimeFormat> timeFormat() const { return std::nullopt; }
};

// The cloud account's side of the window: the cloud flag, downloads and the cloud trash.
class WindowCloud {
 public:
  virtual ~WindowCloud() = default;
  virtual bool enabled() const = 0;
  virtual bool downloadRunning() const = 0;
  // The backup-copy filter is offered while the cloud catalog is loaded.
  virtual bool catalogLoaded() const = 0;
  virtual QCoro::Task<> download(WindowContext context, WindowItems items) = 0;
  // The merged timeline's entries whose origin is the cloud (starting it when needed).
  virtual QCoro::Task<WindowItems> cloudOnlyEntries() = 0;
  virtual QCoro::Task<> restore(WindowContext context, WindowItems items) = 0;
  virtual QCoro::Task<> purge(WindowContext context, WindowItems items, bool wholeTrash) = 0;
  virtual QCoro::Task<> restoreOne(WindowContext context, library::MediaEntry item) = 0;
  virtual QCoro::Task<> chooseDownloadFolder(WindowContext context) = 0;
};

// The album actions of the window.
class WindowAlbumActions {
 public:
  virtual ~WindowAlbumActions() = default;
  virtual QCoro::Task<> rename(WindowContext context, qint64 albumId, QString name) = 0;
  virtual QCoro::Task<> setCover(WindowContext context, qint64 albumId,
                                 library::MediaEntry item) = 0;
  virtual QCoro::Task<> removeItems(WindowContext context, qint64 albumId, WindowItems items) = 0;
  virtual QCoro::Task<> addItems(WindowContext context, qint64 albumId, WindowItems items,
                                 QString albumName) = 0;
  // The album picker popover anchored at `anchor` (in the window's coordinates).
  virtual QCoro::Task<> pickAlbum(WindowContext context, std::vector<views::AlbumSummary> albums,
                                  QRectF anchor, WindowItems items) = 0;
  virtual QCoro::Task<> reorder(std::vector<qint64> albumIds) = 0;
  // Names and creates an album holding `items` (none: an empty album).
  virtual QCoro::Task<std::optional<qint64>> create(WindowContext context, WindowItems items) = 0;
  // Deletes the album once the user confirms; when it went while `navigation` still showed it,
  // the timeline comes back. Whether it was deleted.
  virtual QCoro::Task<bool> deleteAlbum(WindowContext context, qint64 albumId,
                                        QPointer<SectionNavigation> navigation) = 0;
};

// The sidebar's state as the window reads it.
class WindowSidebar {
 public:
  virtual ~WindowSidebar() = default;
  virtual std::vector<library::LibraryRoot> roots() const = 0;
  virtual std::vector<views::AlbumSummary> albums() const = 0;
  virtual void close() = 0;
  // The whole state the window frame reads (roots loaded, counts, the cloud flag).
  virtual const views::SidebarState& state() const = 0;
  virtual core::Stream<views::SidebarState> states() const = 0;
};

// The sections of the settings dialog that the window opens it at.
enum class WindowSettingsSection { appearance, account, backup };

// The dialogs and sheets the window opens.
class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;
  // Opens the settings at a section with the window's own callbacks.
  virtual QCoro::Task<> settings(WindowContext context, WindowSettingsSection section,
                                 views::SettingsDialogActions actions) = 0;
  virtual QCoro::Task<> about(WindowContext context) = 0;
  virtual QCoro::Task<> whatsNew(WindowContext context) = 0;
  virtual QCoro::Task<> keyboardShortcuts(WindowContext context) = 0;
  virtual QCoro::Task<> signIn(WindowContext context) = 0;
};

// One opening of a section: the view state holder made for it.
class WindowViewState {
 public:
  virtual ~WindowViewState() = default;
  virtual void add(views::LibraryViewEvent event) = 0;
  virtual const views::LibraryViewState& state() const = 0;
  virtual core::Stream<views::LibraryViewState> states() const = 0;
  virtual void close() = 0;
};

class LibraryWindow;

// A part of the library window that another screen supplies (the sidebar, the inspector's
// body, the status bar, the viewer). The window owns the part and calls refresh() after each
// of its own builds; the part reads what it shows from the window and its state.
class WindowPart {
 public:
  virtual ~WindowPart() = default;
  virtual QWidget* widget() = 0;
  virtual void refresh() {}
};

// The viewer overlay: shown over the window column while an item is open.
class WindowViewerPart : public WindowPart {
 public:
  // The list and the index of the item to show.
  virtual void show(const views::SectionItems& items, int index) = 0;
};

// Makes the window's parts; a factory left empty gets the window's own placeholder
// (window_stand_ins.h). Each is called once per window, with the window as parent.
struct LibraryWindowParts {
  template <typename Part>
  using Factory = std::function<std::unique_ptr<Part>(LibraryWindow&, QWidget* parent)>;
  Factory<WindowPart> sidebar;
  Factory<WindowPart> inspectorBody;
  Factory<WindowPart> statusBar;
  Factory<WindowViewerPart> viewer;
  // The menu bar and the key bindings of the window, installed on `window`.
  std::function<void(LibraryWindow&)> menuBarAndBindings;
};

}  // namespace vellora::shell
