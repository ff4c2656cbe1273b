/*
 * Connects the settings dialog to one library window and to the library services behind it.
 * SettingsFolderRootsOver reduces the sidebar's state and the scan progress to what the folders
 * page needs and publishes only real changes. WindowSettingsDialog owns that adapter, adds it to
 * the caller's actions and waits until the dialog closes. Those actions come from
 * settingsDialogActions, whose callbacks reach back into the window state only while it is alive.
 */
#include "app/shell/window/window_settings_dialog.h"

#include "app/library/download_folder_store.h"
#include "app/library/library_service.h"
#include "app/shell/start_trace.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_actions.h"
#include "app/views/settings/settings_dialog_view.h"

namespace vellora::shell {

namespace {

views::SettingsFoldersState settingsFoldersOf(const views::SidebarState& sidebar, bool signedIn) {
  views::SettingsFoldersState state;
  state.roots = sidebar.roots;
  // The tree has one node per root, its count holding every item below it.
  for (const library::FolderTreeNode& node : sidebar.folderTree) {
    // Only the top level is walked, so the map is keyed by root; adding child nodes would count
    // their items twice for anyone summing it.
    state.itemCounts.insert(node.entry.key, node.entry.count);
  }
  state.loaded = sidebar.rootsLoaded;
  state.signedIn = signedIn;
  return state;
}

views::SettingsSectionId settingsSectionOf(WindowSettingsSection section) {
  switch (section) {
    case WindowSettingsSection::account:
      return views::SettingsSectionId::account;
    case WindowSettingsSection::backup:
      return views::SettingsSectionId::backup;
    case WindowSettingsSection::appearance:
      break;
  }
  return views::SettingsSectionId::appearance;
}

// The section's name in the trace lines the end-to-end test waits for.
QString settingsSectionTraceName(WindowSettingsSection section) {
  switch (section) {
    case WindowSettingsSection::account:
      return QStringLiteral("account");
    case WindowSettingsSection::backup:
      return QStringLiteral("backup");
    case WindowSettingsSection::appearance:
      break;
  }
  return QStringLiteral("appearance");
}

// Runs a step whose task nobody waits for; it goes on after the caller returns.
void runSettingsStep(QCoro::Task<> task) {
  Q_UNUSED(task);
}

}  // namespace

SettingsFolderRootsOver::SettingsFolderRootsOver(const WindowSidebar& sidebar,
                                                 library::LibraryService& library,
                                                 library::DownloadFolderStore& downloads,
                                                 const views::SettingsBackupFacade& backup)
    : sidebar_(sidebar), library_(library), downloads_(downloads), backup_(backup) {
  // The last known values are taken before listening starts, so a first notification that repeats
  // them is not published.
  last_ = state();
  lastScanning_ = scanningFolder();
  sidebarStates_ = sidebar_.states().listen([this](const views::SidebarState& next) {
    views::SettingsFoldersState folders = settingsFoldersOf(next, backup_.signedIn());
    // The sidebar also changes for reasons the folders page does not show, such as its albums;
    // comparing the reduced state filters those out.
    if (folders == last_) return;
    last_ = folders;
    states_.publish(last_);
  });
  scans_ = library_.scanProgress().changes().listen([this](const library::ScanProgress& next) {
    // Progress within one root is dropped: three reports for "Photos" followed by one without a
    // name publish a single change, to no name, if "Photos" was already the last name.
    if (next.rootName == lastScanning_) return;
    lastScanning_ = next.rootName;
    scanningChanges_.publish(lastScanning_);
  });
}

views::SettingsFoldersState SettingsFolderRootsOver::state() const {
  // Built afresh on each call, so it reflects the current sidebar and sign-in even when nothing
  // has been published.
  return settingsFoldersOf(sidebar_.state(), backup_.signedIn());
}

std::optional<QString> SettingsFolderRootsOver::scanningFolder() const {
  return library_.scanProgress().value().rootName;
}

QCoro::Task<qint64> SettingsFolderRootsOver::rootBytes(QString rootId) {
  auto summing = library_.totalBytesFor(std::move(rootId));
  co_return co_await std::move(summing);
}

QCoro::Task<std::optional<QString>> SettingsFolderRootsOver::downloadRootId() {
  auto reading = downloads_.downloadRoot();
  const std::optional<library::LibraryRoot> root = co_await std::move(reading);
  if (!root) co_return std::nullopt;
  co_return root->id;
}

WindowSettingsDialog::WindowSettingsDialog(WindowSettingsServices services)
    : services_(services),
      thumbnails_(services.library, services.thumbnailCache),
      folderRoots_(services.sidebar, services.library, services.downloads, backup_) {}

QCoro::Task<> WindowSettingsDialog::open(WindowContext context, WindowSettingsSection section,
                                         views::SettingsDialogActions actions) {
  if (!context) co_return;
  // Replaces any folder roots the caller had set with this dialog's own adapter.
  actions.folderRoots = &folderRoots_;
  views::SettingsDialogEnvironment environment{
      services_.repository,  services_.preferences, thumbnails_,      services_.hiddenLock, backup_,
      services_.appSettings, services_.toasts,      services_.account};
  environment.backupPage = services_.backupPage;
  // QCoro starts a task at the call, so the dialog is under way before the "settings open" line is
  // traced, and awaiting it afterwards holds back "settings closed" until it ends.
  auto showing = views::showSettingsDialog(context.data(), environment, std::move(actions),
                                           settingsSectionOf(section));
  startTrace(QStringLiteral("settings open ") + settingsSectionTraceName(section));
  co_await std::move(showing);
  startTrace(QStringLiteral("settings closed"));
}

views::SettingsDialogActions settingsDialogActions(LibraryWindowState& state) {
  LibraryWindowState* s = &state;
  // The dialog may still hold these callbacks after the window state is destroyed, so each one
  // tests the token before it touches the raw pointer.
  const std::weak_ptr<bool> alive = state.aliveToken();
  views::SettingsDialogActions a;
  a.openCloudTrash = [s, alive] {
    if (alive.expired() || !s->services().cloud.enabled()) return;
    s->selectSectionByCommand(LibrarySection::of(SectionKind::cloudTrash));
  };
  // With the state gone there is no step to read, so a fixed 2 is returned.
  a.currentZoomStep = [s, alive] { return alive.expired() ? 2 : s->zoomStep(); };
  a.setZoomStep = [s, alive](int step) {
    if (!alive.expired()) s->setZoomStep(step);
  };
  // The picker and its messages open over the dialog; the window stays where it is.
  a.addFolder = [s, alive](QPointer<QWidget> context) {
    if (alive.expired()) return;
    runSettingsStep(
        [](library::FolderRootsController& roots, QPointer<QWidget> context) -> QCoro::Task<> {
          auto picking = roots.pickAndAddFolder(std::move(context));
          co_await std::move(picking);
        }(s->services().folderRoots, std::move(context)));
  };
  a.removeFolder = [s, alive](QPointer<QWidget>, library::LibraryRoot root) {
    if (!alive.expired()) removeFolder(*s, root);
  };
  a.rescan = [s, alive](std::optional<QString> rootId) {
    if (!alive.expired()) rescanRoot(*s, std::move(rootId));
  };
  return a;
}

}  // namespace vellora::shell
