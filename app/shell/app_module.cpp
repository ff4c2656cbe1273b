/*
 * Tells the container how to build the app's services, one factory for a key, and then hands over
 * to the core registrations. A factory looks up what it needs by key, passes it to the new object
 * by reference, and gives holding a list of the shared pointers so that those references stay
 * valid. Lookups happen when a service is first asked for, so a key may be used above the line
 * that registers it. One lookup can set off a chain: LibraryService asks for ThumbnailQueue, which
 * asks for ThumbnailDiskCache, which asks for SystemClock. Some keys are second names for one
 * object, and some are told apart by a name string.
 */
#include "app/backup/coordinator/backup_coordinator.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/google_auth_provider.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/kit/mg/overlay_host.h"
#include "app/kit/mg/overlay_layer.h"
#include "app/kit/mg/toast_controller.h"
#include "app/library/departure_recorder.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/folder_roots_controller.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/inotify_folder_watcher.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/library_service.h"
#include "app/library/media_bridge.h"
#include "app/library/remove_library_root.h"
#include "app/library/system_folder_picker.h"
#include "app/library/system_trash.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/library/thumbnail_queue.h"
#include "app/shell/app_clock.h"
#include "app/shell/backup_services.h"
#include "app/shell/client_identity.h"
#include "app/shell/computer_name.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/engine_account_sync.h"
#include "app/shell/external_url_opener.h"
#include "app/shell/preference_store.h"
#include "app/shell/registration_modules.h"
#include "app/shell/service_keys.h"
#include "app/shell/window_close_guard.h"
#include "app/shell/window_layout_preferences.h"
#include "app/shell/window_service.h"

#include <QApplication>
#include "app/views/account/engine_account_actions.h"
#include "app/views/actions/file_clipboard.h"
#include "app/views/actions/mark_use_cases.h"
#include "app/views/actions/selection_actions.h"
#include "app/views/actions/trash_use_cases.h"
#include "app/views/albums/album_actions.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/folder_section_source.h"
#include "app/views/data/section_sources.h"
#include "app/views/hidden/hidden_lock_controller.h"
#include "app/views/hidden/idle_timer.h"
#include "app/views/sidebar/sidebar_sources.h"
#include "app/views/sidebar/sidebar_state_holder.h"
#include "app/views/state/library_view_state_holder.h"
#include "app/views/state/section_sources_set.h"

namespace vellora::shell {

using core::Container;
using core::holding;
using core::ServiceLifetime;
using L = ServiceLifetime;

namespace {

// The native main window: the top-level window that holds the view the host gave the app.
QWidget* hostMainWindow() {
  // The search runs at each call and keeps nothing, so it follows whatever windows exist at that
  // moment.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // The view may have no parent and be a window itself; findChild looks only below a widget, so
    // this case needs its own test.
    if (top->objectName() == QStringLiteral("appRootView")) return top;
    // findChild searches all levels below the window, so the view is found however deeply the host
    // nests it.
    if (auto* view = top->findChild<QWidget*>(QStringLiteral("appRootView"))) return view->window();
  }
  // Reached while no window carries the view, for example before the host has made it, so callers
  // have to expect null.
  return nullptr;
}

// The account flows over the sync engine, which binds the account; sync now's backup half asks
// the coordinator for a new loop behind the running one.
std::shared_ptr<views::AccountActions> accountActionsOf(Container& c) {
  auto account = c.get(keys::AccountService);
  auto coordinator = c.get(keys::BackupCoordinator);
  auto toasts = c.get(keys::MgToastController);
  auto syncEngine = c.get(keys::SyncEngine);
  // The adapter works on the engine by reference and is owned by nobody else, so both go into the
  // list below.
  auto engine = std::make_shared<EngineAccountSync>(*syncEngine);
  // The list keeps the services alive, while the arguments after it are plain references. The
  // engine argument is the adapter made above, not the sync engine itself.
  return holding<views::EngineAccountActions>(
      {account, coordinator, toasts, syncEngine, engine}, *account, *engine,
      [coordinator]() -> QCoro::Task<> {
        // A captured value lives in the lambda object and not in the coroutine's frame, so the
        // coordinator is used before the first suspension. The run it returns is a local and stays
        // in the frame during the wait.
        const core::SharedRun<> running = coordinator->runCycles(false, true);
        // The waiting task gets a name for the reason given in the entry routine: GCC 12 destroys
        // temporaries of a co_await expression twice.
        auto waiting = running.wait();
        co_await waiting;
      },
      *toasts);
}

}  // namespace

// Runs straight through up to the await at its end, so the registrations in this body are made
// even when the caller does not wait, as the entry routine does not. The factories receive the
// container as an argument when they run; the only thing captured from here is the channels
// pointer. A new lookup must not lead back to the key being built, since that object does not
// exist yet.
QCoro::Task<Container*> registerAppModule(Container& c, engine::ChannelRegistry* channels) {
  // The name is read when the identity is built, not here. The entry routine sets it in the step
  // before the registrations, so a lookup cannot come too early.
  c.registerLongLived(keys::ClientIdentity,
                      [](Container&) { return std::make_shared<ClientIdentity>(computerName()); });
  // Keys registered in this way are given a lifetime but no factory.
  c.registerNotBuilt(keys::CloudProgressNotifier, L::longLived);
  // The connection opens with the first query, in the folder of the start-up's hook.
  c.registerLongLived(keys::LibraryIndexDatabase, [](Container&) {
    return std::make_shared<database::LibraryIndexDatabase>();
  });
  // The channel registry is captured as a bare pointer that nothing here owns, so it must still
  // exist when the first lookup builds the bridge. The folder bookmarks below depend on it in the
  // same way.
  c.registerLongLived(keys::MediaBridge, [channels](Container&) {
    return std::make_shared<library::MediaBridge>(channels);
  });
  // The function itself is handed over, not its result, so the window need not exist when the
  // service is built.
  c.registerLongLived(keys::WindowService,
                      [](Container&) { return std::make_shared<WindowService>(&hostMainWindow); });
  c.registerLongLived(keys::MgToastController, [](Container&) {
    // The controller refers to its scheduler, and this pointer is the only owner, so leaving it
    // out of the list would destroy the timers as soon as the factory returned.
    auto timers = std::make_shared<kit::QtTimerScheduler>();
    return holding<kit::MgToastController>({timers}, *timers);
  });
  c.registerNotBuilt(keys::TransferCounter, L::longLived);
  c.registerLongLived(keys::IdleTimer, [](Container&) {
    // A scheduler of its own, apart from the toasts' one and the clock's, held by the list for the
    // same reason.
    auto timers = std::make_shared<kit::QtTimerScheduler>();
    return holding<views::IdleTimer>({timers}, *timers);
  });
  c.registerLongLived(keys::SystemTrash, [](Container& c) {
    auto media = c.get(keys::MediaBridge);
    return holding<library::SystemTrash>({media}, *media);
  });
  // Each lookup makes a new holder with its own set of sources, so two holders do not share view
  // state.
  c.registerPerLookup(keys::LibraryViewStateHolder, [](Container& c) {
    auto timeline = c.get(keys::TimelineSectionSource);
    auto collections = c.get(keys::CollectionSectionSource);
    auto hidden = c.get(keys::HiddenSectionSource);
    auto folder = c.get(keys::FolderSectionSource);
    auto dayItems = c.get(keys::DayItemsSource);
    auto dayCounts = c.get(keys::DayCountsSource);
    auto album = c.get(keys::AlbumSectionSource);
    auto cloud = c.get(keys::CatalogChangeUploader);
    // The set refers to eight services and the holder refers only to the set. All nine are listed,
    // because the set keeps none of the services alive by itself as far as the holder can tell.
    auto sources = std::make_shared<views::LiveSectionSources>(
        *timeline, *collections, *hidden, *folder, *dayItems, *dayCounts, *album, *cloud);
    return holding<views::LibraryViewStateHolder>(
        {timeline, collections, hidden, folder, dayItems, dayCounts, album, cloud, sources},
        *sources);
  });
  // Two providers share this key and the name picks one: "apple" here, "google" further down. The
  // cast gives both factories the interface's pointer type, whatever class is behind it.
  c.registerLongLived(keys::AuthProvider, QStringLiteral("apple"), [](Container&) {
    return std::static_pointer_cast<cloud::AuthProvider>(
        std::make_shared<cloud::AppleAuthProvider>());
  });
  c.registerNotBuilt(keys::CloudTrashActions, L::longLived);
  c.registerLongLived(keys::FileClipboard,
                      [](Container&) { return std::make_shared<views::FileClipboard>(); });
  c.registerPerLookup(keys::ExternalUrlOpener,
                      [](Container&) { return std::make_shared<ExternalUrlOpener>(); });
  c.registerLongLived(keys::AccountActions, &accountActionsOf);
  c.registerPerLookup(keys::ClearTrashedMarks, [](Container& c) {
    auto purger = c.get(keys::PurgeCatalogLinks);
    return holding<views::ClearTrashedMarks>({purger}, *purger);
  });
  c.registerNotBuilt(keys::FileHasher, L::longLived);
  // A second name for the bridge, not a second bridge: the same long-lived object answers for
  // MediaBridge, MediaService and FileRevealer.
  c.registerLongLived(keys::MediaService, [](Container& c) { return c.get(keys::MediaBridge); });
  c.registerLongLived(keys::FolderWatcherFactory, [](Container&) {
    // The service is itself a function. Each call makes a new watcher for one folder and gives it
    // to the caller, who ends the watch by letting it go; nothing is kept here.
    return std::make_shared<library::FolderWatcherFactory>(
        [](const QString& path) -> std::unique_ptr<library::FolderWatcher> {
          return std::make_unique<library::InotifyFolderWatcher>(path);
        });
  });
  c.registerLongLived(keys::FolderPicker, [](Container&) -> std::shared_ptr<library::FolderPicker> {
    return std::make_shared<library::SystemFolderPicker>();
  });
  c.registerLongLived(keys::DepartureRecorder, [](Container& c) {
    auto db = c.get(keys::LibraryIndexDatabase);
    auto catalog = c.get(keys::CatalogStore);
    auto clock = c.get(keys::SystemClock);
    // SystemClock is a pair of clock and timers. Services that read the time are given clock(),
    // and those that wait are given timers().
    return holding<library::DepartureRecorder>({db, catalog, clock}, *db, *catalog, clock->clock());
  });
  c.registerLongLived(keys::FileRevealer, [](Container& c) { return c.get(keys::MediaBridge); });
  // The system browser and the build's OAuth client.
  c.registerLongLived(keys::AuthProvider, QStringLiteral("google"), [](Container&) {
    // The sign-in settings are read when this provider is built, and the browser opener goes in as
    // a function, so building it opens nothing.
    return std::static_pointer_cast<cloud::AuthProvider>(
        std::make_shared<cloud::GoogleAuthProvider>(cloud::GoogleSignInSettings::fromBuild(),
                                                    &cloud::openInSystemBrowser));
  });
  c.registerLongLived(keys::BookmarksBridge, [channels](Container&) {
    return std::make_shared<library::FolderBookmarks>(channels);
  });
  c.registerNotBuilt(keys::DiskSpaceProbe, L::longLived);
  c.registerLongLived(keys::UploadHttpClient, &makeUploadTransferClient);
  c.registerLongLived(keys::BackupWakeUpScheduler, &makeBackupWakeUpScheduler);
  c.registerLongLived(keys::DesktopPreferences, [](Container& c) {
    auto store = c.get(keys::PreferenceStore);
    return holding<DesktopPreferences>({store}, *store);
  });
  c.registerLongLived(keys::WindowLayoutPreferences, [](Container& c) {
    auto store = c.get(keys::PreferenceStore);
    return holding<WindowLayoutPreferences>({store}, *store);
  });
  c.registerLongLived(keys::WindowCloseGuard, [](Container& c) {
    // The guard gets the same long-lived window service that the entry routine uses to set up the
    // main window.
    auto window = c.get(keys::WindowService);
    return holding<WindowCloseGuard>({window}, *window);
  });
  // The folder comes from the start-up's thumbnail hook, copied when the cache is built.
  c.registerLongLived(keys::ThumbnailDiskCache, [](Container& c) {
    auto clock = c.get(keys::SystemClock);
    return holding<library::ThumbnailDiskCache>({clock}, clock->clock());
  });
  c.registerLongLived(keys::AlbumActions, [](Container& c) {
    auto create = c.get(keys::CreateAlbumUseCase);
    auto rename = c.get(keys::RenameAlbumUseCase);
    auto remove = c.get(keys::DeleteAlbumUseCase);
    auto add = c.get(keys::AddToAlbumUseCase);
    auto takeOut = c.get(keys::RemoveFromAlbumUseCase);
    auto cover = c.get(keys::SetAlbumCoverUseCase);
    auto reorder = c.get(keys::ReorderAlbumsUseCase);
    auto toasts = c.get(keys::MgToastController);
    // The two groups do different work: the list decides what stays alive, and the references must
    // follow the constructor's order. A new dependency has to be added to both.
    return holding<views::AlbumActions>(
        {create, rename, remove, add, takeOut, cover, reorder, toasts}, *create, *rename, *remove,
        *add, *takeOut, *cover, *reorder, *toasts);
  });
  c.registerLongLived(keys::CloudCheckWatcher, &makeCloudCheckWatcher);
  c.registerLongLived(keys::LibraryScanner, [](Container& c) {
    // The scanner, root store, locator, thumbnail queue and library service all look up this one
    // key, so they share a single database object.
    auto db = c.get(keys::LibraryIndexDatabase);
    auto media = c.get(keys::MediaService);
    auto clock = c.get(keys::SystemClock);
    return holding<library::LibraryScanner>({db, media, clock}, *db, *media, clock->clock());
  });
  c.registerLongLived(keys::LibraryRootStore, [](Container& c) {
    auto db = c.get(keys::LibraryIndexDatabase);
    auto preferences = c.get(keys::PreferenceStore);
    auto bookmarks = c.get(keys::BookmarksBridge);
    auto clock = c.get(keys::SystemClock);
    return holding<library::LibraryRootStore>({db, preferences, bookmarks, clock}, *db,
                                              *preferences, *bookmarks, clock->clock());
  });
  registerBackupFacade(c);
  c.registerLongLived(keys::HiddenLockController, [](Container& c) {
    auto idle = c.get(keys::IdleTimer);
    auto preferences = c.get(keys::DesktopPreferences);
    // The authenticator is passed as the pointer that was looked up, not as a reference, so it
    // does not appear in the list.
    return holding<views::HiddenLockController>(
        {idle, preferences}, c.get(keys::LocalAuthenticator), *idle, *preferences);
  });
  c.registerLongLived(keys::DownloadFolderStore, [](Container& c) {
    auto preferences = c.get(keys::DesktopPreferences);
    auto roots = c.get(keys::LibraryRootStore);
    return holding<library::DownloadFolderStore>({preferences, roots}, *preferences, *roots);
  });
  c.registerLongLived(keys::LibraryLocator, [](Container& c) {
    auto db = c.get(keys::LibraryIndexDatabase);
    auto roots = c.get(keys::LibraryRootStore);
    // The constructor takes the roots before the database, the reverse of the list's order.
    return holding<library::LibraryLocator>({db, roots}, *roots, *db);
  });
  c.registerNotBuilt(keys::DownloadActions, L::longLived);
  c.registerNotBuilt(keys::ConnectivityProbe, L::longLived);
  c.registerLongLived(keys::ThumbnailQueue, [](Container& c) {
    auto cache = c.get(keys::ThumbnailDiskCache);
    auto media = c.get(keys::MediaService);
    auto locator = c.get(keys::LibraryLocator);
    auto db = c.get(keys::LibraryIndexDatabase);
    // This constructor takes no scheduler, so the queue makes and owns its timers and needs no
    // clock here. The other four are kept as references or used through them, and must outlive the
    // queue.
    return holding<library::ThumbnailQueue>({cache, media, locator, db}, *cache, *db, *media,
                                            *locator);
  });
  c.registerNotBuilt(keys::LocalMediaReader, L::longLived);
  c.registerLongLived(keys::LibraryService, [](Container& c) {
    auto db = c.get(keys::LibraryIndexDatabase);
    auto roots = c.get(keys::LibraryRootStore);
    auto bookmarks = c.get(keys::BookmarksBridge);
    auto scanner = c.get(keys::LibraryScanner);
    auto watchers = c.get(keys::FolderWatcherFactory);
    auto thumbnails = c.get(keys::ThumbnailQueue);
    auto locator = c.get(keys::LibraryLocator);
    // Reveal is the media bridge's, which the service reaches through its queue and scanner;
    // it is looked up so that the service holds it too.
    auto trash = c.get(keys::SystemTrash);
    auto revealer = c.get(keys::FileRevealer);
    auto clock = c.get(keys::SystemClock);
    auto downloads = c.get(keys::DownloadFolderStore);
    auto departures = c.get(keys::DepartureRecorder);
    // The timers are a member of the clock object, so the clock itself must be in the list for
    // that reference to stay valid.
    return holding<library::LibraryService>(
        {db, roots, bookmarks, scanner, watchers, thumbnails, locator, trash, revealer, clock,
         downloads, departures},
        *db, *roots, *bookmarks, *scanner, *watchers, *thumbnails, *locator, *trash,
        clock->timers(), *downloads, *departures);
  });
  // The name "device" belongs to the registration, so a lookup has to give it along with the key.
  // The declared return type hands the source out as its interface.
  c.registerLongLived(keys::ViewerImageSource, QStringLiteral("device"),
                      [](Container& c) -> std::shared_ptr<images::ViewerImageSource> {
                        auto queue = c.get(keys::ThumbnailQueue);
                        auto locator = c.get(keys::LibraryLocator);
                        auto media = c.get(keys::MediaService);
                        return holding<images::DeviceMediaSource>({queue, locator, media}, *queue,
                                                                  *locator, *media);
                      });
  // Reader and controller are two names for the one LibraryService, so what is changed through the
  // controller is seen through the reader.
  c.registerLongLived(keys::LibraryReader,
                      [](Container& c) { return c.get(keys::LibraryService); });
  c.registerLongLived(keys::LibraryController,
                      [](Container& c) { return c.get(keys::LibraryService); });
  // One per library window: it is started with the window and closed with it.
  c.registerPerLookup(keys::SidebarStateHolder, [](Container& c) {
    auto roots = c.get(keys::LibraryRootStore);
    auto reader = c.get(keys::LibraryReader);
    auto index = c.get(keys::LibraryIndex);
    auto albums = c.get(keys::AlbumListSource);
    auto counts = c.get(keys::SectionCountsSource);
    auto membership = c.get(keys::AlbumMembershipSource);
    auto trash = c.get(keys::CloudTrashService);
    // The set is new for each window, but the library reader behind it is the shared service, so
    // windows differ in their sidebar state and not in the library they show.
    auto sources = std::make_shared<views::LiveSidebarSources>(*roots, *reader, *index, *albums,
                                                               *counts, *membership, *trash);
    return holding<views::SidebarStateHolder>(
        {roots, reader, index, albums, counts, membership, trash, sources}, *sources);
  });
  c.registerNotBuilt(keys::VideoSourceFactory, L::longLived);
  // Made anew for each lookup. The long-lived folder roots controller looks it up once, when it is
  // built, and keeps that one for its own life.
  c.registerPerLookup(keys::RemoveLibraryRoot, [](Container& c) {
    auto service = c.get(keys::LibraryController);
    auto index = c.get(keys::LibraryIndex);
    auto purger = c.get(keys::PurgeCatalogLinks);
    return holding<library::RemoveLibraryRoot>({service, index, purger}, *service, *index, *purger);
  });
  c.registerPerLookup(keys::TrashLocalItems, [](Container& c) {
    auto library = c.get(keys::LibraryController);
    auto index = c.get(keys::LibraryIndex);
    return holding<views::TrashLocalItems>({library, index}, *library, *index);
  });
  c.registerPerLookup(keys::RestoreTrashedItems, [](Container& c) {
    auto library = c.get(keys::LibraryController);
    auto index = c.get(keys::LibraryIndex);
    return holding<views::RestoreTrashedItems>({library, index}, *library, *index);
  });
  c.registerLongLived(keys::SelectionActions, [](Container& c) {
    // The trash, restore and clear-marks objects are made per lookup, but this service is
    // long-lived, so the ones obtained here serve for as long as it exists.
    auto localTrash = c.get(keys::TrashLocalItems);
    auto restore = c.get(keys::RestoreTrashedItems);
    auto clearMarks = c.get(keys::ClearTrashedMarks);
    auto library = c.get(keys::LibraryController);
    auto reader = c.get(keys::LibraryReader);
    auto toasts = c.get(keys::MgToastController);
    auto favourites = c.get(keys::SetFavorites);
    auto clipboard = c.get(keys::FileClipboard);
    auto launcher = c.get(keys::ExternalUrlOpener);
    auto hide = c.get(keys::HideItems);
    auto unhide = c.get(keys::UnhideItems);
    auto introSeen = c.get(keys::IsHiddenIntroSeen);
    auto markIntroSeen = c.get(keys::MarkHiddenIntroSeen);
    auto cloudTrash = c.get(keys::TrashCloudItems);
    // What the commands read of the library: its published index and its file locator.
    auto index = c.get(keys::LibraryIndex);
    auto locator = c.get(keys::LibraryLocator);
    auto clock = c.get(keys::SystemClock);
    // The arguments do not follow the list: cloud trash comes first, and the clock is passed as
    // its timers. Library and reader are held without being passed.
    return holding<views::SelectionActions>(
        {localTrash, restore, clearMarks, library, reader, toasts, favourites, clipboard, launcher,
         hide, unhide, introSeen, markIntroSeen, cloudTrash, index, locator, clock},
        *cloudTrash, *localTrash, *restore, *clearMarks, *index, *locator, *toasts, *favourites,
        *clipboard, *launcher, *hide, *unhide, *introSeen, *markIntroSeen, clock->timers());
  });
  c.registerLongLived(keys::FolderRootsController, [](Container& c) {
    auto picker = c.get(keys::FolderPicker);
    auto roots = c.get(keys::LibraryRootStore);
    auto toasts = c.get(keys::MgToastController);
    auto remover = c.get(keys::RemoveLibraryRoot);
    return holding<library::FolderRootsController>({picker, roots, toasts, remover}, *picker,
                                                   *roots, *toasts, *remover);
  });

  // The task is named before it is awaited, as in the account flow above. The entry routine counts
  // the registrations right after calling this function without waiting, so the core ones must be
  // made before anything suspends to be in that count.
  auto core = registerCoreModule(c);
  co_return co_await std::move(core);
}

}  // namespace vellora::shell
