#pragma once

#include "app/core/state_holder.h"
#include "app/core/stream.h"
#include "app/shell/app_settings_state.h"
#include "app/shell/window/window_collaborators.h"
#include "app/views/settings/account_page.h"
#include "app/views/settings/backup_section_controller.h"
#include "app/views/settings/folders_page.h"
#include "app/views/settings/settings_dialog_actions.h"
#include "app/views/settings/thumbnail_cache_settings.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::kit {
class MgToastController;
}

namespace vellora::library {
class DownloadFolderStore;
class LibraryService;
class ThumbnailDiskCache;
}  // namespace vellora::library

namespace vellora::views {
class BackupPageSource;
class HiddenLockController;
}  // namespace vellora::views

namespace vellora::shell {

class DesktopPreferences;
class LibraryWindowState;
class SettingsRepository;

// The library's folders as the settings' folders page reads them: the roots and item counts of
// the window's sidebar state, the scan under way, the bytes of a root and the download folder.
// The sidebar, the library service, the download store and the backup facade must outlive it.
// UI thread only.
class SettingsFolderRootsOver final : public views::SettingsFolderRoots {
 public:
  SettingsFolderRootsOver(const WindowSidebar& sidebar, library::LibraryService& library,
                          library::DownloadFolderStore& downloads,
                          const views::SettingsBackupFacade& backup);

  views::SettingsFoldersState state() const override;
  core::Stream<views::SettingsFoldersState> states() const override { return states_.stream(); }
  std::optional<QString> scanningFolder() const override;
  core::Stream<std::optional<QString>> scanningChanges() const override {
    return scanningChanges_.stream();
  }
  QCoro::Task<qint64> rootBytes(QString rootId) override;
  QCoro::Task<std::optional<QString>> downloadRootId() override;

 private:
  const WindowSidebar& sidebar_;
  library::LibraryService& library_;
  library::DownloadFolderStore& downloads_;
  const views::SettingsBackupFacade& backup_;
  views::SettingsFoldersState last_;
  std::optional<QString> lastScanning_;
  core::Publisher<views::SettingsFoldersState> states_;
  core::Publisher<std::optional<QString>> scanningChanges_;
  core::Subscription sidebarStates_;
  core::Subscription scans_;
};

// What the settings dialog of a window is made of, besides the window's own callbacks. All
// must outlive the window.
struct WindowSettingsServices {
  SettingsRepository& repository;
  DesktopPreferences& preferences;
  library::LibraryService& library;
  library::ThumbnailDiskCache& thumbnailCache;
  library::DownloadFolderStore& downloads;
  views::HiddenLockController& hiddenLock;
  // The app root's settings holder: a save makes the app read its settings again.
  core::EventStateHolder<AppSettingsEvent, AppSettingsState>& appSettings;
  kit::MgToastController& toasts;
  const WindowSidebar& sidebar;
  // The cloud account of the account section and its sign-in; none: signed out.
  views::SettingsAccountInputs account = {};
  // What the backup page reads and runs of the backup; none: nobody bound.
  views::BackupPageSource* backupPage = nullptr;
};

// Opens the settings dialog of one library window with the window's callbacks and its own view
// of the library's folders and thumbnail cache. UI thread only.
class WindowSettingsDialog {
 public:
  explicit WindowSettingsDialog(WindowSettingsServices services);
  WindowSettingsDialog(const WindowSettingsDialog&) = delete;
  WindowSettingsDialog& operator=(const WindowSettingsDialog&) = delete;

  // Completes when the dialog closes; opens nothing while a settings or other modal dialog is.
  QCoro::Task<> open(WindowContext context, WindowSettingsSection section,
                     views::SettingsDialogActions actions);

 private:
  WindowSettingsServices services_;
  views::LibraryThumbnailCache thumbnails_;
  views::SignedOutBackupFacade backup_;
  SettingsFolderRootsOver folderRoots_;
};

// The window's callbacks for the settings dialog: its zoom step, the cloud trash and its folder
// actions. Each does nothing once the state is gone.
views::SettingsDialogActions settingsDialogActions(LibraryWindowState& state);

}  // namespace vellora::shell
