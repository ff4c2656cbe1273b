#pragma once

#include "app/core/container.h"
#include "app/library/folder_watcher.h"

// The keys of the app's dependency container, one constant per service. A key names the type
// a lookup answers; where a service is not built yet its key answers NotBuiltService, and the
// key's type changes when the service arrives.

namespace vellora::backup {
class BackgroundScheduler;
class BackupCoordinator;
class BackupEngine;
class CloudCheckWatcher;
class BackupFacade;
class BackupSettingsStore;
class BackupStatusHub;
class MediaApi;
class ObjectTransferClient;
}  // namespace vellora::backup

namespace vellora::cloud {
class AccountPhotoCache;
class AccountService;
class AuthProvider;
class AuthorizedCaller;
class SessionVault;
class SyncHttpClient;
}  // namespace vellora::cloud

namespace vellora::database {
class CatalogDatabase;
class CatalogStore;
class LibraryIndexDatabase;
}  // namespace vellora::database

namespace vellora::images {
class CloudMediaCache;
class ViewerImageSource;
}  // namespace vellora::images

namespace vellora::kit {
class MgToastController;
}  // namespace vellora::kit

namespace vellora::library {
class CatalogLinkPurger;
class DepartureRecorder;
class DownloadFolderStore;
class FolderBookmarks;
class FolderPicker;
class FolderRootsController;
class LibraryIndex;
class LibraryLinkCleanup;
class LibraryLocator;
class LibraryRootStore;
class LibraryScanner;
class LibraryService;
class MediaBridge;
class RemoveLibraryRoot;
class SystemTrash;
class ThumbnailDiskCache;
class ThumbnailQueue;
}  // namespace vellora::library

namespace vellora::sync {
class SettingsSyncAdapter;
class SyncEngine;
struct SyncEngineConfig;
class SyncService;
}  // namespace vellora::sync

namespace vellora::views {
class AccountActions;
class AddToAlbumUseCase;
class ClearTrashedMarks;
class FileClipboard;
class HideItems;
class IsHiddenIntroSeen;
class MarkHiddenIntroSeen;
class RestoreTrashedItems;
class SelectionActions;
class SetFavorites;
class TrashCloudItems;
class TrashLocalItems;
class UnhideItems;
class AlbumActions;
class AlbumChangeTracker;
class AlbumListSource;
class AlbumMembershipSource;
class AlbumSectionSource;
class CloudCatalogSource;
class CloudTrashCatalog;
class CollectionSectionSource;
class CreateAlbumUseCase;
class DayCountsSource;
class DayItemsSource;
class DeleteAlbumUseCase;
class FavoriteKeysSource;
class FolderItemsReader;
class FolderSectionSource;
class HiddenKeysSource;
class HiddenSectionSource;
class LibraryViewStateHolder;
class RemoveFromAlbumUseCase;
class RenameAlbumUseCase;
class ReorderAlbumsUseCase;
class SectionCountsSource;
class HiddenLockController;
class IdleTimer;
class LocalAuthenticator;
class SetAlbumCoverUseCase;
class SidebarStateHolder;
class TimelineSectionSource;
class UnifiedTimeline;
}  // namespace vellora::views

namespace vellora::shell {

class AppClock;
class AppSettingsHolder;
class ClientIdentity;
class DesktopPreferences;
class ExternalUrlOpener;
class PreferenceStore;
class SettingsRepository;
class SettingsSyncAdapter;
class SplashWarmUp;
class SyncedSettingsHook;
class WindowCloseGuard;
class WindowLayoutPreferences;
class WindowService;

// The type of a key whose service is not built yet.
struct NotBuiltService {};

namespace keys {

template <typename T>
using Key = core::ServiceKey<T>;
using NotBuilt = Key<NotBuiltService>;

// ---- the app module ----
inline constexpr Key<ClientIdentity> ClientIdentity{"ClientIdentity"};
inline constexpr NotBuilt CloudProgressNotifier{"CloudProgressNotifier"};
inline constexpr Key<database::LibraryIndexDatabase> LibraryIndexDatabase{"LibraryIndexDatabase"};
inline constexpr Key<library::MediaBridge> MediaBridge{"MediaBridge"};
inline constexpr Key<shell::WindowService> WindowService{"WindowService"};
inline constexpr Key<kit::MgToastController> MgToastController{"MgToastController"};
inline constexpr NotBuilt TransferCounter{"TransferCounter"};
inline constexpr Key<views::IdleTimer> IdleTimer{"IdleTimer"};
// Moves files to the system trash and back through the media bridge.
inline constexpr Key<library::SystemTrash> SystemTrash{"SystemTrash"};
inline constexpr Key<views::LibraryViewStateHolder> LibraryViewStateHolder{
    "LibraryViewStateHolder"};
// Named "apple" and "google"; there is no unnamed registration.
inline constexpr Key<cloud::AuthProvider> AuthProvider{"AuthProvider"};
inline constexpr NotBuilt CloudTrashActions{"CloudTrashActions"};
inline constexpr Key<views::FileClipboard> FileClipboard{"FileClipboard"};
inline constexpr Key<shell::ExternalUrlOpener> ExternalUrlOpener{"ExternalUrlOpener"};
// Over the account service alone until the sync engine binds accounts.
inline constexpr Key<views::AccountActions> AccountActions{"AccountActions"};
inline constexpr Key<views::ClearTrashedMarks> ClearTrashedMarks{"ClearTrashedMarks"};
inline constexpr NotBuilt FileHasher{"FileHasher"};
// Probes, thumbnails and pixels go through the media bridge itself.
inline constexpr Key<library::MediaBridge> MediaService{"MediaService"};
inline constexpr Key<library::FolderWatcherFactory> FolderWatcherFactory{"FolderWatcherFactory"};
inline constexpr Key<library::FolderPicker> FolderPicker{"FolderPicker"};
inline constexpr Key<library::DepartureRecorder> DepartureRecorder{"DepartureRecorder"};
// Revealing files in the file manager is the media bridge's.
inline constexpr Key<library::MediaBridge> FileRevealer{"FileRevealer"};
inline constexpr Key<library::FolderBookmarks> BookmarksBridge{"BookmarksBridge"};
inline constexpr NotBuilt DiskSpaceProbe{"DiskSpaceProbe"};
// The object transfers of the backup: uploads, and the catalog's reads and writes.
inline constexpr Key<backup::ObjectTransferClient> UploadHttpClient{"UploadHttpClient"};
inline constexpr Key<backup::BackgroundScheduler> BackupWakeUpScheduler{"BackupWakeUpScheduler"};
inline constexpr Key<shell::DesktopPreferences> DesktopPreferences{"DesktopPreferences"};
inline constexpr Key<shell::WindowLayoutPreferences> WindowLayoutPreferences{
    "WindowLayoutPreferences"};
inline constexpr Key<shell::WindowCloseGuard> WindowCloseGuard{"WindowCloseGuard"};
inline constexpr Key<library::ThumbnailDiskCache> ThumbnailDiskCache{"ThumbnailDiskCache"};
inline constexpr Key<views::AlbumActions> AlbumActions{"AlbumActions"};
inline constexpr Key<backup::CloudCheckWatcher> CloudCheckWatcher{"CloudCheckWatcher"};
inline constexpr Key<library::LibraryScanner> LibraryScanner{"LibraryScanner"};
inline constexpr Key<library::LibraryRootStore> LibraryRootStore{"LibraryRootStore"};
inline constexpr Key<backup::BackupFacade> BackupFacade{"BackupFacade"};
inline constexpr Key<views::HiddenLockController> HiddenLockController{"HiddenLockController"};
inline constexpr Key<library::DownloadFolderStore> DownloadFolderStore{"DownloadFolderStore"};
inline constexpr Key<library::LibraryLocator> LibraryLocator{"LibraryLocator"};
inline constexpr NotBuilt DownloadActions{"DownloadActions"};
inline constexpr NotBuilt ConnectivityProbe{"ConnectivityProbe"};
inline constexpr Key<library::ThumbnailQueue> ThumbnailQueue{"ThumbnailQueue"};
inline constexpr NotBuilt LocalMediaReader{"LocalMediaReader"};
inline constexpr Key<library::LibraryService> LibraryService{"LibraryService"};
// Named "device" (the library's own items) and unnamed (the one that also serves the cloud).
inline constexpr Key<images::ViewerImageSource> ViewerImageSource{"ViewerImageSource"};
// The reading and the controlling side of the one LibraryService.
inline constexpr Key<library::LibraryService> LibraryReader{"LibraryReader"};
inline constexpr Key<library::LibraryService> LibraryController{"LibraryController"};
inline constexpr Key<views::SidebarStateHolder> SidebarStateHolder{"SidebarStateHolder"};
inline constexpr NotBuilt VideoSourceFactory{"VideoSourceFactory"};
inline constexpr Key<library::RemoveLibraryRoot> RemoveLibraryRoot{"RemoveLibraryRoot"};
inline constexpr Key<views::TrashLocalItems> TrashLocalItems{"TrashLocalItems"};
inline constexpr Key<views::RestoreTrashedItems> RestoreTrashedItems{"RestoreTrashedItems"};
inline constexpr Key<views::SelectionActions> SelectionActions{"SelectionActions"};
inline constexpr Key<library::FolderRootsController> FolderRootsController{"FolderRootsController"};

// ---- the core module ----
inline constexpr Key<database::CatalogDatabase> CatalogDatabase{"CatalogDatabase"};
inline constexpr Key<cloud::SyncHttpClient> SyncHttpClient{"SyncHttpClient"};
inline constexpr Key<cloud::SessionVault> SessionVault{"SessionVault"};
// Clears nothing until the account photo cache arrives.
inline constexpr Key<cloud::AccountPhotoCache> AccountPhotoCache{"AccountPhotoCache"};
// The clock and the timers every service reads time from.
inline constexpr Key<AppClock> SystemClock{"SystemClock"};
inline constexpr NotBuilt ReleaseNotesSource{"ReleaseNotesSource"};
inline constexpr Key<shell::PreferenceStore> PreferenceStore{"PreferenceStore"};
inline constexpr Key<cloud::AccountService> AccountService{"AccountService"};
inline constexpr Key<views::LocalAuthenticator> LocalAuthenticator{"LocalAuthenticator"};
inline constexpr Key<sync::SettingsSyncAdapter> SettingsSyncAdapter{"SettingsSyncAdapter"};
inline constexpr NotBuilt BackupWorkerMonitor{"BackupWorkerMonitor"};
inline constexpr Key<cloud::AuthorizedCaller> AuthorizedCaller{"AuthorizedCaller"};
inline constexpr Key<database::CatalogStore> CatalogStore{"CatalogStore"};
inline constexpr Key<backup::BackupSettingsStore> BackupSettingsStore{"BackupSettingsStore"};
inline constexpr Key<sync::SyncEngineConfig> SyncConfig{"SyncConfig"};
inline constexpr Key<views::AlbumMembershipSource> AlbumMembershipSource{"AlbumMembershipSource"};
inline constexpr Key<views::FolderItemsReader> FolderItemsReader{"FolderItemsReader"};
inline constexpr Key<views::DeleteAlbumUseCase> DeleteAlbumUseCase{"DeleteAlbumUseCase"};
inline constexpr Key<views::RemoveFromAlbumUseCase> RemoveFromAlbumUseCase{
    "RemoveFromAlbumUseCase"};
inline constexpr Key<views::ReorderAlbumsUseCase> ReorderAlbumsUseCase{"ReorderAlbumsUseCase"};
inline constexpr NotBuilt LoadReleaseNotes{"LoadReleaseNotes"};
inline constexpr Key<views::HiddenKeysSource> HiddenKeysSource{"HiddenKeysSource"};
inline constexpr Key<sync::SyncEngine> SyncEngine{"SyncEngine"};
inline constexpr Key<views::AddToAlbumUseCase> AddToAlbumUseCase{"AddToAlbumUseCase"};
inline constexpr Key<views::CreateAlbumUseCase> CreateAlbumUseCase{"CreateAlbumUseCase"};
inline constexpr Key<views::RenameAlbumUseCase> RenameAlbumUseCase{"RenameAlbumUseCase"};
inline constexpr Key<views::SetAlbumCoverUseCase> SetAlbumCoverUseCase{"SetAlbumCoverUseCase"};
inline constexpr Key<shell::SyncedSettingsHook> SyncedSettingsHook{"SyncedSettingsHook"};
inline constexpr Key<library::CatalogLinkPurger> PurgeCatalogLinks{"PurgeCatalogLinks"};
inline constexpr Key<views::FavoriteKeysSource> FavoriteKeysSource{"FavoriteKeysSource"};
inline constexpr Key<shell::SettingsRepository> SettingsRepository{"SettingsRepository"};
inline constexpr Key<sync::SyncService> SyncService{"SyncService"};
// Stamps catalog entries with the sync engine's clock.
inline constexpr Key<backup::MediaApi> MediaApi{"MediaApi"};
inline constexpr Key<views::SetFavorites> SetFavorites{"SetFavorites"};
// What the views read of the uploader; unbound until the backup engine provides it.
inline constexpr Key<views::CloudCatalogSource> CatalogChangeUploader{"CatalogChangeUploader"};
// Reads the account's objects signed with the media client's read credential.
inline constexpr Key<images::CloudMediaCache> CloudMediaCache{"CloudMediaCache"};
inline constexpr Key<library::LibraryLinkCleanup> PruneOrphanLinks{"PruneOrphanLinks"};
inline constexpr Key<library::LibraryIndex> LibraryIndex{"LibraryIndex"};
inline constexpr Key<shell::AppSettingsHolder> AppSettingsHolder{"AppSettingsHolder"};
inline constexpr Key<views::MarkHiddenIntroSeen> MarkHiddenIntroSeen{"MarkHiddenIntroSeen"};
inline constexpr Key<views::IsHiddenIntroSeen> IsHiddenIntroSeen{"IsHiddenIntroSeen"};
inline constexpr NotBuilt BackupLocaleTexts{"BackupLocaleTexts"};
// What the cloud trash reads of the catalog, until the backup engine provides it.
inline constexpr Key<views::CloudTrashCatalog> CloudTrashService{"CloudTrashService"};
inline constexpr Key<views::UnifiedTimeline> UnifiedTimeline{"UnifiedTimeline"};
inline constexpr Key<views::FolderSectionSource> FolderSectionSource{"FolderSectionSource"};
// Cloud-only items change nothing until the cloud trash service can write their marks.
inline constexpr Key<views::HideItems> HideItems{"HideItems"};
inline constexpr Key<views::UnhideItems> UnhideItems{"UnhideItems"};
inline constexpr Key<views::DayCountsSource> DayCountsSource{"DayCountsSource"};
inline constexpr Key<shell::SplashWarmUp> SplashWarmUp{"SplashWarmUp"};
inline constexpr NotBuilt DownloadCloudItems{"DownloadCloudItems"};
// Sends nothing to the Cloud Trash until the cloud trash service can mark records.
inline constexpr Key<views::TrashCloudItems> TrashCloudItems{"TrashCloudItems"};
inline constexpr Key<views::CollectionSectionSource> CollectionSectionSource{
    "CollectionSectionSource"};
inline constexpr Key<views::SectionCountsSource> SectionCountsSource{"SectionCountsSource"};
inline constexpr Key<views::DayItemsSource> DayItemsSource{"DayItemsSource"};
inline constexpr Key<views::TimelineSectionSource> TimelineSectionSource{"TimelineSectionSource"};
inline constexpr Key<views::HiddenSectionSource> HiddenSectionSource{"HiddenSectionSource"};
inline constexpr Key<backup::BackupEngine> BackupEngine{"BackupEngine"};
inline constexpr Key<views::AlbumListSource> AlbumListSource{"AlbumListSource"};
inline constexpr Key<views::AlbumSectionSource> AlbumSectionSource{"AlbumSectionSource"};
// Bound with the account by the backup coordinator; unbound, album writes stay local.
inline constexpr Key<views::AlbumChangeTracker> AlbumChangeTracker{"AlbumChangeTracker"};
inline constexpr Key<backup::BackupCoordinator> BackupCoordinator{"BackupCoordinator"};

// The backup's status hub.
inline constexpr Key<backup::BackupStatusHub> BackupStatusHolder{"BackupStatusHolder"};
inline constexpr NotBuilt RestoreCloudItem{"RestoreCloudItem"};

}  // namespace keys
}  // namespace vellora::shell
