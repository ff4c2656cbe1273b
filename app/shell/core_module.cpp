/*
 * Registers the app's core services with the container: storage, account, sync, cloud reads, the
 * library index, the timeline, and the sources and use cases built on them. Long-lived entries
 * hold the shared state, such as the catalog store, the uploader and the index; per-lookup entries
 * are mostly thin objects over them, so separate instances still see the same data. A factory
 * fetches its collaborators, passes them by reference and lists their owners for holding, which
 * ties their lives to the new object. Factories look up other keys only when they run, so a key
 * may be registered after those that need it.
 */
#include "app/backup/api/account_media_session.h"
#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/listing/combined_listing.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/transfer/media_read_credential.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/account/file_account_photo_cache.h"
#include "app/cloud/media/cloud_media_cache.h"
#include "app/cloud/media/cloud_storage_reader.h"
#include "app/cloud/media/credential_storage_signer.h"
#include "app/cloud/media/snapshot_media_records.h"
#include "app/cloud/session/session_vault_factory.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/library/catalog_link_purger.h"
#include "app/library/images/cloud_media_cache.h"
#include "app/library/images/viewer_image_source.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/library_service.h"
#include "app/shell/app_clock.h"
#include "app/shell/app_settings_holder.h"
#include "app/shell/data_folder.h"
#include "app/shell/library_preparation.h"
#include "app/shell/preference_store.h"
#include "app/shell/registration_modules.h"
#include "app/shell/service_keys.h"
#include "app/shell/settings_repository.h"
#include "app/shell/standin_services.h"
#include "app/shell/synced_settings.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_service.h"
#include "app/views/actions/cloud_trash_marks.h"
#include "app/views/actions/mark_use_cases.h"
#include "app/views/actions/trash_use_cases.h"
#include "app/views/albums/album_change_tracker.h"
#include "app/views/albums/album_use_cases.h"
#include "app/views/albums/catalog_writer.h"
#include "app/views/data/album_list.h"
#include "app/views/data/album_membership.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/cloud_trash_catalog.h"
#include "app/views/data/folder_section_source.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/media_fingerprints.h"
#include "app/views/data/section_counts.h"
#include "app/views/data/section_sources.h"
#include "app/views/data/unified_timeline.h"
#include "app/views/hidden/local_authenticator.h"

#include <QThreadPool>

#include <type_traits>

namespace vellora::shell {

using core::Container;
using core::holding;
using L = core::ServiceLifetime;

namespace {

// An album use case over its own catalog writer (store and tracker), with or without the clock.
template <typename UseCase>
std::shared_ptr<UseCase> albumUseCase(Container& c) {
  // The store and the tracker are long-lived, so use cases made by separate lookups change the
  // same catalog and report to the same tracker. Only the writer is new each time, and the use
  // case's keep list is its one lasting owner.
  auto store = c.get(keys::CatalogStore);
  auto tracker = c.get(keys::AlbumChangeTracker);
  auto writer = std::make_shared<views::CatalogWriter>(*store, *tracker);
  // Picks the constructor at compile time. The condition depends on the template parameter, so the
  // branch not taken is never instantiated, and a use case without a clock parameter still
  // compiles. A use case that later gains a clock gets it without any change to its registration.
  if constexpr (std::is_constructible_v<UseCase, views::CatalogWriter&, core::Clock&>) {
    auto clock = c.get(keys::SystemClock);
    return holding<UseCase>({store, tracker, writer, clock}, *writer, clock->clock());
  } else {
    return holding<UseCase>({store, tracker, writer}, *writer);
  }
}

// A source over the timeline and the hidden and favourite keys.
template <typename Source>
std::shared_ptr<Source> markedTimelineSource(Container& c) {
  // The timeline is shared, while the two key sources are made anew for this object. They must be
  // in the keep list, because no one else holds them once this function returns.
  auto timeline = c.get(keys::UnifiedTimeline);
  auto hidden = c.get(keys::HiddenKeysSource);
  auto favorites = c.get(keys::FavoriteKeysSource);
  return holding<Source>({timeline, hidden, favorites}, *timeline, *hidden, *favorites);
}

// Hiding or showing over the hidden marks; the cloud's marks stay unbound until the cloud
// trash service can write them.
template <typename UseCase>
std::shared_ptr<UseCase> hideUseCase(Container& c) {
  // Each use case gets its own key source, yet all of them reach the same catalog store, so what
  // one hides another can show again.
  auto hidden = c.get(keys::HiddenKeysSource);
  auto service = c.get(keys::CloudTrashService);
  auto clock = c.get(keys::SystemClock);
  auto cloud = std::make_shared<views::UnboundCloudTrashMarks>();
  return holding<UseCase>({hidden, service, clock, cloud}, *hidden, *cloud, clock->clock());
}

}  // namespace

// The body has no wait in it, so all keys are registered by the time the call returns its task.
// The factories take the container as their own parameter and capture nothing, which means they do
// not depend on this function's frame.
QCoro::Task<Container*> registerCoreModule(Container& c) {
  // Shared with every background worker; opens with the first query, in the folder of the
  // start-up's hook.
  c.registerLongLived(keys::CatalogDatabase,
                      [](Container&) { return std::make_shared<database::CatalogDatabase>(); });
  c.registerLongLived(keys::SyncHttpClient,
                      [](Container&) { return std::make_shared<cloud::SyncHttpClient>(); });
  // The key store; a file only in builds with tests, when the start-up names a data folder.
  c.registerLongLived(keys::SessionVault,
                      [](Container&) { return cloud::makeSessionVault(sessionDataFolder()); });
  c.registerLongLived(keys::AccountPhotoCache, [](Container&) {
    // The cast makes the lambda return a pointer to the interface; without it the deduced type
    // would be the file-based class.
    return std::static_pointer_cast<cloud::AccountPhotoCache>(
        std::make_shared<cloud::FileAccountPhotoCache>(
            cloud::FileAccountPhotoCache::defaultFolder()));
  });
  c.registerLongLived(keys::SystemClock, [](Container&) { return std::make_shared<AppClock>(); });
  // Enters the key with its lifetime but without a factory.
  c.registerNotBuilt(keys::ReleaseNotesSource, L::perLookup);
  // Keeps nothing: every instance works on the one preferences file.
  c.registerPerLookup(keys::PreferenceStore,
                      [](Container&) { return std::make_shared<PreferenceStore>(); });
  c.registerLongLived(keys::AccountService, [](Container& c) {
    auto http = c.get(keys::SyncHttpClient);
    auto vault = c.get(keys::SessionVault);
    auto photos = c.get(keys::AccountPhotoCache);
    auto clock = c.get(keys::SystemClock);
    auto identity = c.get(keys::ClientIdentity);
    // Both providers come from the same key and differ only by the name asked for, so they have
    // the same type. The compiler would not notice them swapped in the constructor call below: the
    // order is google, then apple.
    auto google = c.get(keys::AuthProvider, QStringLiteral("google"));
    auto apple = c.get(keys::AuthProvider, QStringLiteral("apple"));
    // This object is not registered under a key of its own. The account service borrows it, and
    // the keep list is what owns it.
    auto api = std::make_shared<cloud::AccountApi>(*http);
    return holding<cloud::AccountService>(
        {http, vault, photos, clock, identity, google, apple, api}, *api, *vault, *photos,
        clock->clock(), *identity, *google, *apple);
  });
  c.registerPerLookup(keys::LocalAuthenticator,
                      [](Container&) { return views::makeLocalAuthenticator(); });
  // Synced keys changed here wait until the sync engine attaches the adapter; values from other
  // devices go straight to the preference store and are announced to the app root.
  c.registerLongLived(keys::SettingsSyncAdapter, [](Container& c) {
    auto store = c.get(keys::PreferenceStore);
    return holding<sync::SettingsSyncAdapter>({store}, *store);
  });
  c.registerNotBuilt(keys::BackupWorkerMonitor, L::longLived);
  c.registerLongLived(keys::AuthorizedCaller, [](Container& c) {
    auto http = c.get(keys::SyncHttpClient);
    auto account = c.get(keys::AccountService);
    // The connector is made for this caller alone, while the HTTP client is the same long-lived
    // one that the account service uses.
    auto sockets = std::make_shared<cloud::SyncSocketConnector>();
    return holding<cloud::AuthorizedCaller>({http, account, sockets}, *http, *account, *sockets);
  });
  c.registerLongLived(keys::CatalogStore, [](Container& c) {
    auto db = c.get(keys::CatalogDatabase);
    return holding<database::CatalogStore>({db}, *db);
  });
  c.registerLongLived(keys::BackupSettingsStore, [](Container& c) {
    auto preferences = c.get(keys::PreferenceStore);
    auto clock = c.get(keys::SystemClock);
    return holding<backup::BackupSettingsStore>({preferences, clock}, *preferences, clock->clock());
  });
  // The engine's adapters: the synced settings.
  c.registerLongLived(keys::SyncConfig, [](Container& c) {
    auto adapter = c.get(keys::SettingsSyncAdapter);
    // The adapter is passed as a shared pointer, so the config needs no separate keep list to hold
    // it.
    return std::make_shared<sync::SyncEngineConfig>(sync::SyncEngineConfig{{adapter}});
  });
  // A new instance for each lookup is cheap to reason about: the store and the uploader behind it
  // are long-lived, so two instances read the same albums.
  c.registerPerLookup(keys::AlbumMembershipSource, [](Container& c) {
    auto store = c.get(keys::CatalogStore);
    auto cloud = c.get(keys::CatalogChangeUploader);
    return holding<views::AlbumMembershipSource>({store, cloud}, *store, *cloud);
  });
  c.registerPerLookup(keys::FolderItemsReader, [](Container& c) {
    auto reader = c.get(keys::LibraryReader);
    return holding<views::FolderItemsReader>({reader}, *reader);
  });
  c.registerPerLookup(keys::DeleteAlbumUseCase,
                      [](Container& c) { return albumUseCase<views::DeleteAlbumUseCase>(c); });
  c.registerPerLookup(keys::RemoveFromAlbumUseCase,
                      [](Container& c) { return albumUseCase<views::RemoveFromAlbumUseCase>(c); });
  c.registerPerLookup(keys::ReorderAlbumsUseCase,
                      [](Container& c) { return albumUseCase<views::ReorderAlbumsUseCase>(c); });
  c.registerNotBuilt(keys::LoadReleaseNotes, L::perLookup);
  // Reads marks from two places, the local catalog and the cloud catalog. Both are long-lived, so
  // the many objects that ask for this key each get an instance of their own over the same marks.
  c.registerPerLookup(keys::HiddenKeysSource, [](Container& c) {
    auto store = c.get(keys::CatalogStore);
    auto cloud = c.get(keys::CatalogChangeUploader);
    return holding<views::HiddenKeysSource>({store, cloud}, *store, *cloud);
  });
  // Looking up the config also builds the settings adapter. The caller already contains the
  // account service, and the engine is given that same account instance directly as well. None of
  // these may ask for the engine in turn, or the lookups would form a loop.
  c.registerLongLived(keys::SyncEngine, [](Container& c) {
    auto config = c.get(keys::SyncConfig);
    auto db = c.get(keys::CatalogDatabase);
    auto account = c.get(keys::AccountService);
    auto caller = c.get(keys::AuthorizedCaller);
    auto clock = c.get(keys::SystemClock);
    return holding<sync::SyncEngine>({config, db, account, caller, clock}, *config, *db, *account,
                                     *caller, clock->timers());
  });
  c.registerPerLookup(keys::AddToAlbumUseCase,
                      [](Container& c) { return albumUseCase<views::AddToAlbumUseCase>(c); });
  c.registerPerLookup(keys::CreateAlbumUseCase,
                      [](Container& c) { return albumUseCase<views::CreateAlbumUseCase>(c); });
  c.registerPerLookup(keys::RenameAlbumUseCase,
                      [](Container& c) { return albumUseCase<views::RenameAlbumUseCase>(c); });
  c.registerPerLookup(keys::SetAlbumCoverUseCase,
                      [](Container& c) { return albumUseCase<views::SetAlbumCoverUseCase>(c); });
  // Long-lived like the adapter it wraps, so repositories made by separate lookups report their
  // changes through one hook.
  c.registerLongLived(keys::SyncedSettingsHook, [](Container& c) {
    auto adapter = c.get(keys::SettingsSyncAdapter);
    return holding<SyncedSettingsHook>({adapter}, *adapter);
  });
  c.registerPerLookup(keys::PurgeCatalogLinks, [](Container& c) {
    auto catalog = c.get(keys::CatalogStore);
    return holding<library::CatalogLinkPurger>({catalog}, *catalog);
  });
  // The counterpart of the hidden keys for favourites, over the same store and uploader; both
  // kinds of marks therefore change with the same catalog.
  c.registerPerLookup(keys::FavoriteKeysSource, [](Container& c) {
    auto store = c.get(keys::CatalogStore);
    auto cloud = c.get(keys::CatalogChangeUploader);
    return holding<views::FavoriteKeysSource>({store, cloud}, *store, *cloud);
  });
  c.registerPerLookup(keys::SettingsRepository, [](Container& c) {
    auto store = c.get(keys::PreferenceStore);
    auto hook = c.get(keys::SyncedSettingsHook);
    return holding<SettingsRepository>({hook}, *store, *hook);
  });
  // Gets the same account instance as the engine it drives, so the two cannot disagree about who
  // is signed in.
  c.registerLongLived(keys::SyncService, [](Container& c) {
    auto engine = c.get(keys::SyncEngine);
    auto account = c.get(keys::AccountService);
    return holding<sync::SyncService>({engine, account}, *engine, *account);
  });
  // Borrows the sync engine's clock to stamp catalog entries.
  c.registerLongLived(keys::MediaApi, [](Container& c) {
    auto http = c.get(keys::SyncHttpClient);
    auto account = c.get(keys::AccountService);
    auto caller = c.get(keys::AuthorizedCaller);
    auto engine = c.get(keys::SyncEngine);
    auto clock = c.get(keys::SystemClock);
    // The session and the encoder are made for this client alone and have no keys, so they live
    // and end with it.
    auto session = std::make_shared<backup::AccountMediaSession>(*account, *caller);
    auto encoder = std::make_shared<backup::CatalogDeltaEncoder>();
    // Two different clocks are passed: first the sync engine's, then the system's. The first
    // belongs to the engine, which is why the engine is in the keep list although it is not an
    // argument itself.
    return holding<backup::MediaApi>({http, account, caller, engine, clock, session, encoder},
                                     *http, *session, engine->clock(), clock->clock(), *encoder);
  });
  // Favourites are not albums, but they are written through the same catalog writer, so the same
  // helper serves them.
  c.registerPerLookup(keys::SetFavorites,
                      [](Container& c) { return albumUseCase<views::SetFavorites>(c); });
  // No account is ever bound until the backup engine provides the uploader.
  c.registerLongLived(keys::CatalogChangeUploader, [](Container&) {
    // The key's type is the catalog interface, hence the cast. Consumers in this module get the
    // interface only and cannot rely on anything an uploader offers beyond it.
    return std::static_pointer_cast<views::CloudCatalogSource>(
        std::make_shared<views::UnboundCloudCatalog>());
  });
  // Records come from the uploader's snapshot; storage reads are signed with the read
  // credential the media client fetches, one kept copy for every read.
  c.registerLongLived(
      keys::CloudMediaCache, [](Container& c) -> std::shared_ptr<images::CloudMediaCache> {
        auto uploader = c.get(keys::CatalogChangeUploader);
        auto clock = c.get(keys::SystemClock);
        auto api = c.get(keys::MediaApi);
        // Reading a cloud item runs through a chain: records find it, credentials feed the signer,
        // and the reader joins the signer with the transfer client. Each link borrows the one
        // before it, so each of them is in the keep list, even those the cache does not receive
        // directly.
        auto records = std::make_shared<cloud::SnapshotMediaRecords>(
            *uploader, *QThreadPool::globalInstance());
        auto credentials = std::make_shared<backup::ReadCredentialProvider>(*api, clock->clock());
        auto signer =
            std::make_shared<cloud::CredentialStorageSigner>(*credentials, clock->clock());
        // Reads count no upload bytes; the counter only satisfies the transfer client.
        auto counter = std::make_shared<backup::UploadByteCounter>();
        auto transfers = std::make_shared<backup::ObjectTransferClient>(*counter);
        auto reader = std::make_shared<cloud::CloudStorageReader>(*transfers, *signer);
        // The thread pool is borrowed without a keep entry because the global instance belongs to
        // Qt.
        return holding<cloud::CloudMediaCache>(
            {uploader, clock, api, records, credentials, signer, counter, transfers, reader},
            *records, *reader, clock->clock(), *QThreadPool::globalInstance());
      });
  // The cleanup purges links itself, through the catalog store the purger would use.
  c.registerPerLookup(keys::PruneOrphanLinks, [](Container& c) {
    auto catalog = c.get(keys::CatalogStore);
    return holding<library::LibraryLinkCleanup>({catalog}, *catalog);
  });
  c.registerLongLived(keys::LibraryIndex, [](Container& c) {
    // Reader and cleanup are fetched for this index and stay with it for its whole life. The index
    // is long-lived, so a cleanup obtained by another lookup is a different object over the same
    // catalog store.
    auto reader = c.get(keys::LibraryReader);
    auto cleanup = c.get(keys::PruneOrphanLinks);
    auto clock = c.get(keys::SystemClock);
    return holding<library::LibraryIndex>({reader, cleanup, clock}, *reader, *cleanup,
                                          clock->timers());
  });
  // The holder owns its repository, built here from the repository's own dependencies.
  c.registerPerLookup(keys::AppSettingsHolder, [](Container& c) {
    auto store = c.get(keys::PreferenceStore);
    auto hook = c.get(keys::SyncedSettingsHook);
    return holding<AppSettingsHolder>({hook}, std::make_unique<SettingsRepository>(*store, *hook));
  });
  c.registerPerLookup(keys::MarkHiddenIntroSeen, [](Container& c) {
    auto settings = c.get(keys::SettingsRepository);
    return holding<views::MarkHiddenIntroSeen>({settings}, *settings);
  });
  c.registerPerLookup(keys::IsHiddenIntroSeen, [](Container& c) {
    auto settings = c.get(keys::SettingsRepository);
    return holding<views::IsHiddenIntroSeen>({settings}, *settings);
  });
  c.registerNotBuilt(keys::BackupLocaleTexts, L::longLived);
  c.registerLongLived(keys::CloudTrashService, [](Container& c) {
    // Works from the catalog that the uploader key provides, so the trash, the timeline and the
    // key sources all follow the same account.
    auto cloud = c.get(keys::CatalogChangeUploader);
    return holding<views::CloudTrashCatalog>({cloud}, *cloud);
  });
  // With the uploader unbound the timeline is the library index itself; once an account is
  // bound, the library items are merged with the cloud catalog's.
  c.registerLongLived(keys::UnifiedTimeline, [](Container& c) {
    auto index = c.get(keys::LibraryIndex);
    // Presents the index as the listing the timeline expects. It borrows the index, so both are in
    // the keep list.
    auto listing = std::make_shared<views::IndexListing>(*index);
    auto cloud = c.get(keys::CatalogChangeUploader);
    auto store = c.get(keys::CatalogStore);
    auto clock = c.get(keys::SystemClock);
    // The fingerprints come as a watch on the store rather than as a fixed set, which is why the
    // store is kept although the timeline does not receive it directly. The merge of local and
    // cloud items is passed in as a function, so its rules can change without touching this
    // wiring.
    return holding<views::UnifiedTimeline>({index, listing, cloud, store, clock}, *listing, *cloud,
                                           views::watchMediaFingerprints(*store), clock->timers(),
                                           backup::mergeLocalAndCloud);
  });
  c.registerPerLookup(keys::FolderSectionSource, [](Container& c) {
    // Folder contents come from the library through the reader, not from the timeline; this is why
    // the source takes the index listing and does not use markedTimelineSource.
    auto reader = c.get(keys::FolderItemsReader);
    auto index = c.get(keys::LibraryIndex);
    auto listing = std::make_shared<views::IndexListing>(*index);
    auto favorites = c.get(keys::FavoriteKeysSource);
    auto hidden = c.get(keys::HiddenKeysSource);
    // Favourites come before hidden keys here, the reverse of the order in markedTimelineSource.
    return holding<views::FolderSectionSource>({reader, index, listing, favorites, hidden}, *reader,
                                               *listing, *favorites, *hidden);
  });
  // HideItems and UnhideItems share one helper, so both act on the same marks and read the same
  // clock.
  c.registerPerLookup(keys::HideItems,
                      [](Container& c) { return hideUseCase<views::HideItems>(c); });
  c.registerPerLookup(keys::UnhideItems,
                      [](Container& c) { return hideUseCase<views::UnhideItems>(c); });
  c.registerPerLookup(keys::DayCountsSource, [](Container& c) {
    // Needs only the hidden keys beside the timeline, so it is built here and not through the
    // helper, which also passes favourites.
    auto timeline = c.get(keys::UnifiedTimeline);
    auto hidden = c.get(keys::HiddenKeysSource);
    return holding<views::DayCountsSource>({timeline, hidden}, *timeline, *hidden);
  });
  c.registerPerLookup(keys::SplashWarmUp, [](Container& c) {
    auto service = c.get(keys::LibraryService);
    auto index = c.get(keys::LibraryIndex);
    // Joins the service and the index into the single object the warm-up takes. The warm-up
    // borrows only this object, but the other two have to live as long, as it refers to them.
    auto splash = std::make_shared<LibraryIndexSplash>(*service, *index);
    return holding<SplashWarmUp>({service, index, splash}, *splash);
  });
  c.registerNotBuilt(keys::DownloadCloudItems, L::perLookup);
  c.registerPerLookup(keys::TrashCloudItems, [](Container& c) {
    auto service = c.get(keys::CloudTrashService);
    // The use case receives only the marks object; the trash service is kept alive alongside it.
    auto cloud = std::make_shared<views::UnboundCloudTrashMarks>();
    return holding<views::TrashCloudItems>({service, cloud}, *cloud);
  });
  c.registerPerLookup(keys::CollectionSectionSource, [](Container& c) {
    return markedTimelineSource<views::CollectionSectionSource>(c);
  });
  c.registerPerLookup(keys::SectionCountsSource, [](Container& c) {
    return markedTimelineSource<views::SectionCountsSource>(c);
  });
  c.registerPerLookup(keys::DayItemsSource,
                      [](Container& c) { return markedTimelineSource<views::DayItemsSource>(c); });
  c.registerPerLookup(keys::TimelineSectionSource, [](Container& c) {
    return markedTimelineSource<views::TimelineSectionSource>(c);
  });
  // The "device" source is built first and is the same object its own lookup answers.
  c.registerLongLived(
      keys::ViewerImageSource, [](Container& c) -> std::shared_ptr<images::ViewerImageSource> {
        // The name is essential: the same key without it is the entry being built here, and the
        // lookup would come back to this factory.
        auto device = c.get(keys::ViewerImageSource, QStringLiteral("device"));
        auto cloud = c.get(keys::CloudMediaCache);
        // Both sources are passed on: the device source for items on this computer and the cloud
        // cache for the rest.
        return holding<images::CloudAwareImageSource>({device, cloud}, *device, *cloud);
      });
  c.registerPerLookup(keys::HiddenSectionSource, [](Container& c) {
    // Builds on a collection source of its own, which brings the timeline, the hidden keys and the
    // favourites with it; nothing else needs to be looked up.
    auto collections = c.get(keys::CollectionSectionSource);
    return holding<views::HiddenSectionSource>({collections}, *collections);
  });
  c.registerLongLived(keys::BackupEngine,
                      [](Container&) { return std::make_shared<standin::BackupEngine>(); });
  c.registerPerLookup(keys::AlbumListSource, [](Container& c) {
    // The membership says which items an album has, the timeline supplies the items, and the
    // hidden keys are there for those that must not show. The order of the arguments follows the
    // constructor, not the lookups of other sources.
    auto membership = c.get(keys::AlbumMembershipSource);
    auto timeline = c.get(keys::UnifiedTimeline);
    auto hidden = c.get(keys::HiddenKeysSource);
    return holding<views::AlbumListSource>({membership, timeline, hidden}, *membership, *timeline,
                                           *hidden);
  });
  c.registerPerLookup(keys::AlbumSectionSource, [](Container& c) {
    // Takes the same three sources as the album list and adds the favourites last. As these are
    // per-lookup objects except for the timeline, the list and an open album do not share
    // instances, only the data behind them.
    auto membership = c.get(keys::AlbumMembershipSource);
    auto timeline = c.get(keys::UnifiedTimeline);
    auto hidden = c.get(keys::HiddenKeysSource);
    auto favorites = c.get(keys::FavoriteKeysSource);
    return holding<views::AlbumSectionSource>({membership, timeline, hidden, favorites},
                                              *membership, *timeline, *hidden, *favorites);
  });
  c.registerLongLived(keys::AlbumChangeTracker, [](Container&) {
    // Cast to the interface so that album use cases depend on no particular tracker; the writer in
    // albumUseCase takes whatever this key provides.
    return std::static_pointer_cast<views::AlbumChangeTracker>(
        std::make_shared<views::UnboundAlbumChangeTracker>());
  });
  c.registerLongLived(keys::BackupCoordinator,
                      [](Container&) { return std::make_shared<standin::BackupCoordinator>(); });
  // Adds only the factory. The hub's own lookups of the engine, the settings and the account
  // happen when the hub is first asked for.
  registerBackupStatusHub(c);
  c.registerNotBuilt(keys::RestoreCloudItem, L::perLookup);
  // Returns the container it was given, not a new one, so the pointer is valid exactly as long as
  // the caller's container.
  co_return &c;
}

}  // namespace vellora::shell
