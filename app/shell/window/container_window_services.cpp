/*
 * Builds one window's adapters over the services found in the container, keeps both as members and
 * lends them out by reference. The constructor works in dependency order: an adapter dereferences
 * members filled on earlier lines, so moving its line up can dereference a null pointer.
 * services() then bundles references and callbacks that point into this object and the container,
 * so the bundle is usable only while both live. The coroutines at the top translate between the
 * backup's types and the settings page's, and trace the sign-in dialog.
 */
#include "app/shell/window/container_window_services.h"

#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/media/cloud_media_cache.h"
#include "app/kit/mg/toast_controller.h"
#include "app/library/download_folder_store.h"
#include "app/library/file_actions.h"
#include "app/library/folder_roots_controller.h"
#include "app/library/images/library_image_source.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/images/views_image_cache.h"
#include "app/library/library_locator.h"
#include "app/library/library_service.h"
#include "app/library/media_bridge.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/app_clock.h"
#include "app/shell/backup_intro_services.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/engine_account_sync.h"
#include "app/shell/service_keys.h"
#include "app/shell/settings_repository.h"
#include "app/shell/start_trace.h"
#include "app/shell/video_backend.h"
#include "app/shell/window/facade_backup_page_source.h"
#include "app/shell/window/hub_backup_facade.h"
#include "app/shell/window/window_dialogs.h"
#include "app/shell/window/window_stand_ins.h"
#include "app/shell/window_close_guard.h"
#include "app/views/account/account_actions.h"
#include "app/views/account/account_card.h"
#include "app/views/account/sign_in_dialog.h"
#include "app/views/actions/selection_actions.h"
#include "app/views/actions/window_selection_bridge.h"
#include "app/views/backup/backup_intro_presenter.h"
#include "app/views/grid/tile_thumbnails.h"
#include "app/views/inspector/inspector_cloud.h"
#include "app/views/inspector/inspector_library.h"
#include "app/views/sidebar/sidebar_state_holder.h"
#include "app/views/state/library_view_state_holder.h"
#include "app/views/video/mpv_player.h"
#include "app/views/video/video_source_factory.h"

namespace vellora::shell {

namespace {

// The sign-in dialog, with the trace lines the end-to-end test waits for.
QCoro::Task<bool> tracedSignIn(QWidget* context, views::SignInDialogInputs inputs) {
  // A QCoro task starts running when it is called, so the dialog has run up to its first
  // suspension before the open line is traced. The closed line follows a normal end only; an
  // exception from the dialog skips it.
  auto showing = views::showSignInDialog(context, std::move(inputs));
  startTrace(QStringLiteral("sign-in open"));
  const bool signedIn = co_await std::move(showing);
  startTrace(QStringLiteral("sign-in closed"));
  co_return signedIn;
}

// The page's estimate in its own terms: per folder, what the backup would still send.
QCoro::Task<QList<views::BackupFolderEstimate>> pageEstimateOf(BackupEstimateFunction estimate,
                                                               views::BackupSettings settings) {
  // The page and the backup have separate settings types. Just these four values cross over, so a
  // setting added to both must be copied here too, or the estimate ignores it.
  backup::BackupSettings asked;
  asked.enabled = settings.enabled;
  asked.videos = settings.videos;
  asked.screenshots = settings.screenshots;
  asked.excludedFolders = settings.excludedFolders;
  // The function is a by-value parameter, so its closure lives in this coroutine's frame until the
  // answer arrives, even if the caller's copy is destroyed meanwhile.
  auto estimating = estimate(asked);
  const backup::BackupEstimate answer = co_await estimating;
  QList<views::BackupFolderEstimate> folders;
  for (const backup::FolderEstimate& folder : answer.folders) {
    // No folder is filtered out here: one with a send count of 0 in the answer still reaches the
    // page.
    folders.append({folder.root.id, folder.root.displayName, folder.sendCount, folder.sendBytes});
  }
  co_return folders;
}

// A free coroutine keeps its parameters in its own frame, while the captures of a coroutine lambda
// would last only as long as the closure. The container is used before the first suspension only,
// and the local coordinator pointer is held until the deletion ends.
QCoro::Task<> pageDeleteCloudBackup(core::Container* container, QString confirm) {
  auto coordinator = container->get(keys::BackupCoordinator);
  auto deleting = coordinator->deleteCloudBackup(std::move(confirm));
  co_await deleting;
}

// What the backup page runs beyond the facade: the cloud cache, the coordinator's deletion
// and the estimate, each folder with what it would still send.
BackupPageActions backupPageActionsOf(core::Container& c) {
  // The cast gives null when the registered cache is of another type. Both cache actions then stay
  // empty, and the page source answers them with 0 bytes and no work.
  auto cache = std::dynamic_pointer_cast<cloud::CloudMediaCache>(c.get(keys::CloudMediaCache));
  BackupEstimateFunction estimate = backupEstimateOf(c);
  BackupPageActions actions;
  if (cache) {
    // Each closure holds a share of the cache, so the cache lasts as long as the actions that use
    // it.
    actions.cloudCacheBytes = [cache]() { return cache->totalBytes(); };
    actions.clearCloudCache = [cache]() { return cache->clear(); };
  }
  // The coordinator is built when first asked for, not with the window.
  core::Container* container = &c;
  // Captures the container as a plain pointer, so the container must outlive these actions.
  actions.deleteCloudBackup = [container](QString confirm) {
    return pageDeleteCloudBackup(container, std::move(confirm));
  };
  actions.estimate = [estimate](views::BackupSettings settings) {
    return pageEstimateOf(estimate, std::move(settings));
  };
  return actions;
}

}  // namespace

ContainerWindowServices::ContainerWindowServices(core::Container& container,
                                                 WindowLayoutController& layout,
                                                 WindowService& window,
                                                 AppSettingsController* settings)
    : container_(container), layout_(layout), window_(window), settings_(settings) {
  core::Container& c = container_;
  // Shares are kept as members because the adapters built further down take plain references to
  // these services.
  library_ = c.get(keys::LibraryController);
  preferences_ = c.get(keys::DesktopPreferences);
  closeGuard_ = c.get(keys::WindowCloseGuard);
  clock_ = c.get(keys::SystemClock);
  folderRoots_ = c.get(keys::FolderRootsController);
  toasts_ = c.get(keys::MgToastController);
  media_ = c.get(keys::MediaBridge);
  thumbnailQueue_ = c.get(keys::ThumbnailQueue);
  locator_ = c.get(keys::LibraryLocator);
  // Each of these three picture objects is built over the one before it. The header declares them
  // in this order, after the services they use, so destruction runs backwards and no referenced
  // object goes first.
  imageSource_ = std::make_unique<images::LibraryImageSource>(*thumbnailQueue_, *locator_, *media_);
  tileImages_ = std::make_unique<views::LibraryTileImages>(*imageSource_);
  thumbnails_ = std::make_unique<views::TileThumbnails>(images::viewsImageCache(), *tileImages_);
  viewerImages_ = c.get(keys::ViewerImageSource);
  // No cloud account yet: cloud-only videos end as open failed until it signs addresses.
  videoSources_ =
      std::make_unique<views::VideoSourceFactory>(views::VideoSourceFactory::Collaborators{
          [locator = locator_](QString key) { return locator->locate(std::move(key)); },
          nullptr,
          {&views::MpvPlayer::create, &videoBackendReady}});
  appSelectionActions_ = c.get(keys::SelectionActions);
  // The callback captures a share of the toast controller instead of this object, so an error
  // reported late still finds the controller alive.
  fileActions_ = std::make_unique<library::LibraryFileActions>(
      *locator_, *media_, [toasts = toasts_](QWidget* context, const QString& message) {
        toasts->show(context, message, kit::MgToastKind::error);
      });
  selectionActions_ =
      std::make_unique<views::SelectionWindowBridge>(*appSelectionActions_, *fileActions_);
  // The backup follows the app's status hub and offers the intro; the cloud is not built yet.
  backupFacade_ = c.get(keys::BackupFacade);
  backupSettings_ = c.get(keys::BackupSettingsStore);
  auto intro = std::make_shared<views::BackupIntroPresenter>(backupIntroFacadeOf(c), *toasts_);
  auto hubBackup = std::make_unique<HubBackupFacade>(
      *backupFacade_, *backupSettings_,
      [settings]() -> std::optional<l10n::TimeFormat> {
        // Read at each call, so a changed time format is picked up without rebuilding the facade.
        // The settings pointer is captured plainly and must stay valid as long as the facade can
        // ask.
        if (!settings) return std::nullopt;
        return settings->state().timeFormat;
      },
      std::move(intro));
  // Taken before the move, while the pointer still has its concrete type: the account card needs
  // the object as a menu status, but backup_ keeps it as a window facade. After the move hubBackup
  // is null, so these two lines cannot be swapped. Moving the unique pointer leaves the object in
  // place, so backupMenu_ stays valid as long as backup_ holds it.
  backupMenu_ = hubBackup.get();
  backup_ = std::move(hubBackup);
  cloud_ = std::make_unique<CloudSwitchedOff>();
  transfers_ = std::make_unique<IdleTransferWatcher>();
  // Kept beside its adapter because the settings dialog takes the controller itself.
  hiddenLockController_ = c.get(keys::HiddenLockController);
  hiddenLock_ = std::make_unique<WindowHiddenLockOver>(hiddenLockController_);
  // Must exist before the settings dialog and the album actions, which both take a reference to
  // this one adapter.
  sidebar_ = std::make_unique<WindowSidebarOver>(c.get(keys::SidebarStateHolder));
  accountActions_ = c.get(keys::AccountActions);
  // The adapter gets a reference and no share is kept here, so the engine must live on elsewhere
  // for as long as the window.
  accountEngine_ = std::make_unique<EngineAccountSync>(*c.get(keys::SyncEngine));
  // The opener captures shares of all it uses and nothing of this object, so it can be copied and
  // moved freely. Both providers come from one key and are told apart by the name passed with it.
  WindowSignInOpener signIn = [account = c.get(keys::AccountService),
                               google = c.get(keys::AuthProvider, QStringLiteral("google")),
                               apple = c.get(keys::AuthProvider, QStringLiteral("apple")),
                               actions = accountActions_](QWidget* context) {
    return tracedSignIn(context,
                        views::signInDialogInputs(*account, *google, *apple, actions.get()));
  };
  views::SettingsAccountInputs settingsAccount;
  // The account service and the photo cache go in as plain pointers without a share kept here, so
  // they rely on the container; the engine, actions and clock are held by members.
  settingsAccount.account = c.get(keys::AccountService).get();
  settingsAccount.photos = c.get(keys::AccountPhotoCache).get();
  // Copied, not moved: the same opener is handed to dialogs_ below, which would otherwise receive
  // a moved-from one.
  settingsAccount.signIn = signIn;
  settingsAccount.engine = accountEngine_.get();
  settingsAccount.actions = accountActions_.get();
  settingsAccount.clock = &clock_->clock();
  // Stays null when the window has no app settings; dialogs_ is then built with a null settings
  // dialog.
  std::unique_ptr<WindowSettingsDialog> settingsDialog;
  if (settings_) {
    // Looked up in this branch only, so without app settings these three members stay null.
    settingsRepository_ = c.get(keys::SettingsRepository);
    thumbnailDiskCache_ = c.get(keys::ThumbnailDiskCache);
    downloadFolders_ = c.get(keys::DownloadFolderStore);
    cloud::AccountService* accounts = c.get(keys::AccountService).get();
    // Inside this branch the settings are known to exist, so the time format callback below needs
    // no null check, unlike the hub facade's.
    AppSettingsController* appSettings = settings_;
    backupPage_ = std::make_unique<FacadeBackupPageSource>(
        *backupFacade_,
        [accounts]() -> std::optional<cloud::AccountUser> {
          // The session is read at each call, so signing in or out shows up without rebuilding the
          // page source.
          const auto& session = accounts->currentSession();
          if (!session) return std::nullopt;
          return session->user;
        },
        [appSettings] { return appSettings->state().timeFormat; }, backupPageActionsOf(c));
    // Comes after the page source, to which it takes a plain pointer. It consumes settingsAccount,
    // which must not be used afterwards.
    settingsDialog = std::make_unique<WindowSettingsDialog>(
        WindowSettingsServices{*settingsRepository_, *preferences_, *library_, *thumbnailDiskCache_,
                               *downloadFolders_, *hiddenLockController_, *settings_, *toasts_,
                               *sidebar_, std::move(settingsAccount), backupPage_.get()});
  }
  dialogs_ = std::make_unique<WindowDialogsOver>(*cloud_, std::move(settingsDialog), toasts_.get(),
                                                 std::move(signIn));
  albums_ = std::make_unique<WindowAlbumActionsOver>(c.get(keys::AlbumActions), *sidebar_);
  // The inspector's two sources take references to the database and the catalog. Both are
  // therefore kept as members, declared ahead of the sources so that they are destroyed after
  // them.
  libraryDb_ = c.get(keys::LibraryIndexDatabase);
  inspectorLibrary_ = std::make_unique<views::IndexInspectorLibrary>(*locator_, *libraryDb_);
  // The catalog the cloud sizes come from (never bound until the backup engine is).
  cloudCatalog_ = c.get(keys::CatalogChangeUploader);
  cloudRecords_ = std::make_unique<views::CatalogSourceRecords>(*cloudCatalog_);
}

// Defined here, where the included headers complete the types the class header only declares; a
// unique pointer cannot destroy an incomplete type.
ContainerWindowServices::~ContainerWindowServices() = default;

// Repeated calls lend out the same services; only the callbacks are made anew. The two pointers
// are copied into locals so that the view state and timeline callbacks do not capture this object;
// the account card's callback does.
LibraryWindowServices ContainerWindowServices::services() {
  core::Container* container = &container_;
  AppSettingsController* settings = settings_;
  return LibraryWindowServices{
      .library = *library_,
      .preferences = *preferences_,
      .closeGuard = *closeGuard_,
      .layout = layout_,
      .window = window_,
      .timers = clock_->timers(),
      .folderRoots = *folderRoots_,
      .toasts = *toasts_,
      .selectionActions = *selectionActions_,
      .hiddenLock = *hiddenLock_,
      .backup = *backup_,
      .cloud = *cloud_,
      .albums = *albums_,
      .sidebar = *sidebar_,
      .dialogs = *dialogs_,
      .transfers = *transfers_,
      .openViewState = [container]() -> std::unique_ptr<WindowViewState> {
        // The holder is looked up when a view state is opened, not when the bundle is made, and
        // the caller owns the new adapter.
        return std::make_unique<WindowViewStateOver>(container->get(keys::LibraryViewStateHolder));
      },
      .timelineOrder =
          [settings] {
            return settings ? settings->state().timelineOrder : views::TimelineOrder::newestFirst;
          },
      .setTimelineOrder =
          [settings](views::TimelineOrder order) {
            // Without app settings the change is dropped, and the reader above goes on answering
            // newest first.
            if (settings) settings->add(TimelineOrderChanged{order});
          },
      .openUrl = library::openWithDesktop,
      .isSupportedFile =
          [](const QString& name) { return library::MediaBridge::isSupportedFile(name); },
      // Until sync publishes a status, the card's line is the backup's.
      .accountCard = [this, container](std::function<void()> openAccount,
                                       std::function<void()> openBackup,
                                       std::function<void()> openSettings) -> QWidget* {
        // Filled each time a card is asked for. The card receives pointers to members, among them
        // one into backup_, so this object must outlive the cards it makes.
        views::AccountCardInputs inputs;
        inputs.account = container->get(keys::AccountService).get();
        inputs.photos = container->get(keys::AccountPhotoCache).get();
        inputs.actions = accountActions_.get();
        inputs.syncStatus = &syncStatus_;
        inputs.backup = backupMenu_;
        inputs.clock = &clock_->clock();
        inputs.openAccountSettings = std::move(openAccount);
        inputs.openBackupSettings = std::move(openBackup);
        inputs.openSettings = std::move(openSettings);
        // No parent is passed, so the caller has to adopt the widget or delete it.
        return new views::AccountCard(std::move(inputs));
      },
  };
}

}  // namespace vellora::shell
