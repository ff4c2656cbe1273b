#pragma once

#include "app/core/container.h"
#include "app/core/value_notifier.h"
#include "app/shell/app_root.h"
#include "app/shell/window/library_window_state.h"
#include "app/shell/window/window_adapters.h"
#include "app/sync/sync_status.h"

#include <memory>

namespace vellora::backup {
class BackupFacade;
class BackupSettingsStore;
}  // namespace vellora::backup

namespace vellora::database {
class LibraryIndexDatabase;
}

namespace vellora::images {
class LibraryImageSource;
class ViewerImageSource;
}  // namespace vellora::images

namespace vellora::library {
class LibraryFileActions;
class DownloadFolderStore;
class LibraryLocator;
class MediaBridge;
class ThumbnailDiskCache;
class ThumbnailQueue;
}  // namespace vellora::library

namespace vellora::views {
class AccountActions;
class AccountSyncEngine;
class BackupMenuStatus;
class CloudCatalogSource;
class CloudMediaRecords;
class InspectorLibrary;
class LibraryTileImages;
class VideoSourceFactory;
class SelectionActions;
class TileThumbnails;
}  // namespace vellora::views

namespace vellora::shell {

class AppClock;
class SettingsRepository;

// Everything one library window takes from the dependency container, looked up once when the
// window is made and kept for its life: the services of its state (with the app's adapters and,
// where a service is not built yet, the window's stand-ins), the grid's tile pictures and the
// app settings. The container, the layout controller and the window service must outlive it.
// UI thread only.
class ContainerWindowServices {
 public:
  ContainerWindowServices(core::Container& container, WindowLayoutController& layout,
                          WindowService& window, AppSettingsController* settings);
  ~ContainerWindowServices();
  ContainerWindowServices(const ContainerWindowServices&) = delete;
  ContainerWindowServices& operator=(const ContainerWindowServices&) = delete;

  LibraryWindowServices services();
  views::TileThumbnails& thumbnails() { return *thumbnails_; }
  AppSettingsController* settings() const { return settings_; }
  const images::ViewerImageSource& viewerImages() const { return *viewerImages_; }
  // The library index and the cloud records the inspector and the status bar read.
  views::InspectorLibrary& inspectorLibrary() { return *inspectorLibrary_; }
  const views::CloudMediaRecords& cloudRecords() const { return *cloudRecords_; }
  // The viewer's videos: local files through the locator, played by libmpv.
  views::VideoSourceFactory& videoSources() { return *videoSources_; }

 private:
  core::Container& container_;
  // Stays none until the sync engine publishes its statuses; the card shows the backup line
  // meanwhile.
  core::ValueNotifier<std::optional<sync::SyncStatus>> syncStatus_;
  WindowLayoutController& layout_;
  WindowService& window_;
  AppSettingsController* settings_;
  std::shared_ptr<library::LibraryService> library_;
  std::shared_ptr<DesktopPreferences> preferences_;
  std::shared_ptr<WindowCloseGuard> closeGuard_;
  std::shared_ptr<AppClock> clock_;
  std::shared_ptr<library::FolderRootsController> folderRoots_;
  std::shared_ptr<kit::MgToastController> toasts_;
  std::shared_ptr<library::MediaBridge> media_;
  std::shared_ptr<library::ThumbnailQueue> thumbnailQueue_;
  std::shared_ptr<library::LibraryLocator> locator_;
  std::unique_ptr<images::LibraryImageSource> imageSource_;
  std::unique_ptr<views::LibraryTileImages> tileImages_;
  std::unique_ptr<views::TileThumbnails> thumbnails_;
  std::shared_ptr<images::ViewerImageSource> viewerImages_;
  std::unique_ptr<views::VideoSourceFactory> videoSources_;
  std::shared_ptr<views::SelectionActions> appSelectionActions_;
  std::unique_ptr<library::LibraryFileActions> fileActions_;
  std::unique_ptr<WindowSelectionActions> selectionActions_;
  std::unique_ptr<WindowHiddenLockOver> hiddenLock_;
  std::shared_ptr<backup::BackupFacade> backupFacade_;
  std::shared_ptr<backup::BackupSettingsStore> backupSettings_;
  std::unique_ptr<WindowBackupFacade> backup_;
  const views::BackupMenuStatus* backupMenu_ = nullptr;
  std::unique_ptr<WindowCloud> cloud_;
  std::unique_ptr<WindowSidebarOver> sidebar_;
  std::unique_ptr<WindowAlbumActionsOver> albums_;
  // What the settings dialog uses besides the window's services.
  std::shared_ptr<SettingsRepository> settingsRepository_;
  std::shared_ptr<library::ThumbnailDiskCache> thumbnailDiskCache_;
  std::shared_ptr<library::DownloadFolderStore> downloadFolders_;
  std::shared_ptr<views::HiddenLockController> hiddenLockController_;
  std::unique_ptr<WindowDialogs> dialogs_;
  std::unique_ptr<WindowTransferWatcher> transfers_;
  std::shared_ptr<database::LibraryIndexDatabase> libraryDb_;
  std::shared_ptr<views::CloudCatalogSource> cloudCatalog_;
  std::unique_ptr<views::InspectorLibrary> inspectorLibrary_;
  std::unique_ptr<views::CloudMediaRecords> cloudRecords_;
  // The account section's and the card's flows, and the sync status the section shows.
  std::shared_ptr<views::AccountActions> accountActions_;
  std::unique_ptr<views::AccountSyncEngine> accountEngine_;
};

}  // namespace vellora::shell
