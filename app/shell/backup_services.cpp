/*
 * Builds the backup services for the container and later ties the engine to the library.
 * makeBackupEngine creates one catalog uploader and puts it in the engine's cycle sources; the
 * album tracker, the coordinator and the cloud check take that same pointer from the engine, so
 * they share one catalog state. Services receive references or raw pointers, and the list given to
 * holding names the owners that must live as long. Lookups run from cloud check to coordinator to
 * tracker to engine; one in the other direction would close a loop. wireBackupEngine extends the
 * sources makeBackupEngine set, so it comes second.
 */
#include "app/shell/backup_services.h"

#include "app/backup/albums/album_change_tracker.h"
#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/cloud_check/cloud_check_watcher.h"
#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/presence/hidden_mark_sync.h"
#include "app/backup/presence/presence_step.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/media/cloud_media_cache.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/library/library_index.h"
#include "app/library/library_locator.h"
#include "app/library/library_service.h"
#include "app/library/media_bridge.h"
#include "app/shell/app_clock.h"
#include "app/shell/preference_store.h"
#include "app/shell/service_keys.h"
#include "app/sync/sync_engine.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/unified_timeline.h"

namespace vellora::shell {

using core::Container;
using core::holding;

namespace {

// What the engine holds besides its constructor's collaborators, kept alive with it.
struct BackupEngineKeep {
  // The engine and its cycle sources refer to these objects by reference or raw pointer, so this
  // struct has to be in the engine's keep list.
  std::shared_ptr<backup::ContentHasher> hasher;
  std::shared_ptr<backup::LibraryBackupSource> library;
  std::shared_ptr<backup::PresenceReconciliationStep> presence;
};

}  // namespace

std::shared_ptr<backup::ObjectTransferClient> makeUploadTransferClient(Container&) {
  auto counter = std::make_shared<backup::UploadByteCounter>();
  return holding<backup::ObjectTransferClient>({counter}, *counter);
}

std::shared_ptr<backup::BackupSettingsStore> makeBackupSettingsStore(Container& c) {
  auto preferences = c.get(keys::PreferenceStore);
  auto clock = c.get(keys::SystemClock);
  return holding<backup::BackupSettingsStore>({preferences, clock}, *preferences, clock->clock());
}

std::shared_ptr<views::AlbumChangeTracker> makeAlbumChangeTracker(Container& c) {
  // Asking for the engine is what brings the uploader into being: makeBackupEngine sets the
  // pointer before it returns. The raw pointer is good only while the engine lives, so the engine
  // is in the keep list.
  auto engine = c.get(keys::BackupEngine);
  backup::CatalogChangeUploader* uploader = engine->cycleSources().uploader;
  auto api = c.get(keys::MediaApi);
  auto store = c.get(keys::CatalogStore);
  auto index = c.get(keys::LibraryIndex);
  auto clock = c.get(keys::SystemClock);
  auto listing = std::make_shared<views::IndexListing>(*index);
  // The key hands out the views type, so the pointer is cast up here; makeBackupCoordinator casts
  // it down again to reach the backup class.
  return std::static_pointer_cast<views::AlbumChangeTracker>(
      holding<backup::AlbumChangeTracker>({engine, api, store, index, clock, listing}, *uploader,
                                          *api, *store, *listing, clock->timers()));
}

std::shared_ptr<backup::BackgroundScheduler> makeBackupWakeUpScheduler(Container& c) {
  auto clock = c.get(keys::SystemClock);
  return holding<backup::BackgroundScheduler>({clock}, clock->timers());
}

std::shared_ptr<backup::BackupEngine> makeBackupEngine(Container& c) {
  auto store = c.get(keys::CatalogStore);
  auto api = c.get(keys::MediaApi);
  auto transfers = c.get(keys::UploadHttpClient);
  auto locator = c.get(keys::LibraryLocator);
  auto index = c.get(keys::LibraryIndex);
  auto clock = c.get(keys::SystemClock);
  auto db = c.get(keys::CatalogDatabase);
  // The engine's own uploader: the coordinator binds it with the account.
  auto uploader = holding<backup::CatalogChangeUploader>({api, db, transfers, clock}, *api, *db,
                                                         *transfers, clock->timers());
  auto settings = c.get(keys::BackupSettingsStore);
  auto media = c.get(keys::MediaBridge);
  auto keep = std::make_shared<BackupEngineKeep>();
  // Hashing runs in this process on worker threads.
  keep->hasher = std::make_shared<backup::ContentHasher>(nullptr);
  // Owns the index and reads its state at each call, so the library source, the presence step and
  // the cycle see the listing of that moment, not the one at construction.
  std::function<library::LibraryIndexState()> listing = [index] { return index->state(); };
  keep->library = std::make_shared<backup::LibraryBackupSource>(*locator, listing);
  keep->presence = std::make_shared<backup::PresenceReconciliationStep>(*store, *uploader, *api,
                                                                        listing, clock->clock());
  backup::BackupPreparationSources preparation;
  // This closure owns the uploader, while the uploader's own keep list has api, db, transfers and
  // clock. Adding the engine to that list would make the two keep each other alive for good.
  preparation.catalog = [uploader] { return uploader->snapshot(); };
  preparation.media = media.get();
  auto engine = holding<backup::BackupEngine>(
      {store, api, transfers, locator, index, clock, uploader, settings, media, keep}, *store, *api,
      *keep->hasher, *transfers, *keep->library, clock->clock(), std::move(preparation));
  // These pointers own nothing; uploader, settings and keep in the engine's list stay alive for
  // them. The item sizes and the unavailable items are filled in by wireBackupEngine.
  backup::BackupCycleSources cycle;
  cycle.uploader = uploader.get();
  cycle.settings = settings.get();
  cycle.listing = listing;
  cycle.presence = keep->presence.get();
  engine->setCycleSources(std::move(cycle));
  return engine;
}

namespace {

// The server's deletion of every backup of the account; its refusal is raised.
QCoro::Task<> coordinatorDeleteAllOn(std::shared_ptr<backup::MediaApi> api, QString confirm) {
  // The client is a by-value parameter, so the coroutine frame owns it for as long as the request
  // is awaited, even if the caller's pointer is gone by then.
  auto deleting = api->deleteAllBackups(std::move(confirm));
  co_await deleting;
}

}  // namespace

std::shared_ptr<backup::BackupCoordinator> makeBackupCoordinator(Container& c) {
  auto engine = c.get(keys::BackupEngine);
  backup::CatalogChangeUploader* uploader = engine->cycleSources().uploader;
  auto settings = c.get(keys::BackupSettingsStore);
  auto store = c.get(keys::CatalogStore);
  auto api = c.get(keys::MediaApi);
  // The coordinator's parts need the concrete class, so this key has to be bound to what
  // makeAlbumChangeTracker returns.
  auto albums =
      std::dynamic_pointer_cast<backup::AlbumChangeTracker>(c.get(keys::AlbumChangeTracker));
  auto transfers = c.get(keys::UploadHttpClient);
  auto background = c.get(keys::BackupWakeUpScheduler);
  auto clock = c.get(keys::SystemClock);
  auto hidden = std::make_shared<backup::HiddenMarkSync>(*store, *uploader, *api, clock->clock());
  auto account = c.get(keys::AccountService);
  auto sync = c.get(keys::SyncEngine);
  auto index = c.get(keys::LibraryIndex);
  // The variable shares its name with the keys namespace. A name before :: is looked up among
  // namespaces and types only, so keys::CloudMediaCache below still means the namespace.
  auto keys = c.get(keys::HiddenKeysSource);
  auto cache = std::dynamic_pointer_cast<cloud::CloudMediaCache>(c.get(keys::CloudMediaCache));
  auto listing = std::make_shared<views::IndexListing>(*index);
  // Carries the account's user stream on as ids: a user with id u1 is published as u1, a sign-out
  // as an empty optional. Both this publisher and the subscription feeding it are in the
  // coordinator's keep list.
  auto ids = std::make_shared<core::Publisher<std::optional<QString>>>();
  backup::BackupCoordinatorSources sources;
  // The user stream as ids; the subscription lives as long as the coordinator.
  auto users = std::make_shared<core::Subscription>(
      account->userChanges().listen([ids](const std::optional<cloud::AccountUser>& user) {
        ids->publish(user ? std::optional<QString>(user->id) : std::nullopt);
      }));
  sources.accounts = ids->stream();
  // Reads the session at each call instead of remembering the last published id, so the answer
  // does not depend on the stream having delivered anything.
  sources.currentAccount = [account]() -> std::optional<QString> {
    const auto& session = account->currentSession();
    if (!session) return std::nullopt;
    return session->user.id;
  };
  sources.listDevices = [account] { return account->listDevices(); };
  sources.mediaChanges = sync->mediaChanges();
  sources.listing = views::watchMediaListing(*listing);
  sources.hiddenKeys = keys->watchHiddenKeys();
  // The cache pointer is null when the key is bound to another implementation of the image cache;
  // the task then finishes at once without an error.
  sources.clearCloudCache = [cache]() -> QCoro::Task<> {
    if (!cache) co_return;
    auto clearing = cache->clear();
    co_await clearing;
  };
  sources.deleteAllBackups = [api](QString confirm) {
    return coordinatorDeleteAllOn(api, std::move(confirm));
  };
  auto coordinator = holding<backup::BackupCoordinator>(
      {engine, settings, store, api, hidden, albums, transfers, background, clock, account, sync,
       index, keys, cache, listing, users, ids},
      backup::BackupCoordinatorParts{*engine, *uploader, *settings, *hidden, *albums, *transfers,
                                     *background, clock->timers()},
      std::move(sources));
  return coordinator;
}

void wireBackupEngine(backup::BackupEngine& engine,
                      std::shared_ptr<library::LibraryService> library,
                      std::shared_ptr<database::LibraryIndexDatabase> libraryDb) {
  auto sizes = std::make_shared<backup::ItemSizesOf>([library] { return library->itemSizes(); });
  auto departures = std::make_shared<backup::DepartureStore>(*libraryDb);
  // Takes the present sources, changes them and puts the whole set back, so the uploader,
  // settings, listing and presence step from makeBackupEngine survive. Starting from an empty set
  // would drop them.
  backup::BackupCycleSources cycle = engine.cycleSources();
  cycle.sizes = sizes.get();
  // The read keeps the sizes and the departure table alive as long as the engine's sources.
  cycle.unavailableItems = [library, sizes, departures, libraryDb]() -> QCoro::Task<QSet<QString>> {
    QSet<QString> ids = library->missingItemIds();
    co_return ids;
  };
  // The step gets raw pointers whose lasting owner is the unavailableItems closure, so replacing
  // that closure later means giving the step new pointers too.
  if (cycle.presence) cycle.presence->setDepartureSource(departures.get(), sizes.get());
  engine.setCycleSources(std::move(cycle));
  engine.setFitToQuota(true);
}

namespace {

// The cloud check's count as the app keeps it: nothing in the status bar reads a download
// progress yet, so the count is only held here until that source exists.
class HeldCheckingCount final : public backup::CheckingCountSink {
 public:
  int checkingCount() const override { return count_; }
  void publishCheckingCount(int count) override { count_ = count; }

 private:
  int count_ = 0;
};

// The coordinator and the shared run both live in this frame, so neither can go away while the
// wait is suspended.
QCoro::Task<> cloudCheckCyclesOn(std::shared_ptr<backup::BackupCoordinator> coordinator) {
  const core::SharedRun<> running = coordinator->runCycles();
  auto waiting = running.wait();
  co_await waiting;
}

}  // namespace

std::shared_ptr<backup::CloudCheckWatcher> makeCloudCheckWatcher(Container& c) {
  auto index = c.get(keys::LibraryIndex);
  auto engine = c.get(keys::BackupEngine);
  auto store = c.get(keys::CatalogStore);
  auto coordinator = c.get(keys::BackupCoordinator);
  auto clock = c.get(keys::SystemClock);
  backup::CatalogChangeUploader* uploader = engine->cycleSources().uploader;
  // The closure owns the coordinator. The coordinator's keep list does not contain the cloud
  // check, so no ownership loop arises.
  auto sources = std::make_shared<backup::AppCloudCheckSources>(
      *index, *uploader, *store, [coordinator] { return cloudCheckCyclesOn(coordinator); });
  auto sink = std::make_shared<HeldCheckingCount>();
  return holding<backup::CloudCheckWatcher>(
      {index, engine, store, coordinator, clock, sources, sink}, *sources, *sink, clock->timers());
}

}  // namespace vellora::shell
