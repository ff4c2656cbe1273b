/*
 * Builds the functions through which the backup intro reads and saves settings, estimates a backup
 * and records its answer. The facade's closures capture shared handles to the services they use
 * and pass them by value to the coroutines above, whose frames hold them until the work ends, so a
 * running call does not depend on the facade staying alive. Saving also starts backup cycles,
 * through a coordinator fetched from the container at that point.
 */
#include "app/shell/backup_intro_services.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/estimate/backup_estimator.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/cloud/account/account_service.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"
#include "app/library/library_root_store.h"
#include "app/shell/service_keys.h"

#include <memory>

namespace vellora::shell {

namespace {

// The estimator with the services it reads, kept together so a running estimate holds them.
struct IntroEstimatorHold {
  std::shared_ptr<backup::BackupEngine> engine;
  std::shared_ptr<database::CatalogStore> store;
  std::shared_ptr<library::LibraryRootStore> roots;
  std::shared_ptr<database::LibraryIndexDatabase> index;
  // Declared last so that it is destroyed first: it was given the dereferenced index and the
  // store's catalog, and reaches the engine's uploader through a plain pointer.
  std::unique_ptr<backup::BackupEstimator> estimator;
};

QCoro::Task<backup::BackupEstimate> introEstimateWith(std::shared_ptr<IntroEstimatorHold> hold,
                                                      backup::BackupSettings settings) {
  auto estimating = hold->estimator->estimateBackup(std::move(settings));
  backup::BackupEstimate estimate = co_await estimating;
  co_return estimate;
}

QCoro::Task<std::vector<library::LibraryRoot>> introRootsOf(
    std::shared_ptr<library::LibraryRootStore> roots) {
  auto reading = roots->roots();
  std::vector<library::LibraryRoot> list = co_await reading;
  co_return list;
}

QCoro::Task<backup::BackupSettings> introSettingsOf(
    std::shared_ptr<backup::BackupSettingsStore> store,
    std::function<std::optional<QString>()> accountId) {
  auto reading = backup::readAccountBackupSettings(*store, std::move(accountId));
  backup::BackupSettings settings = co_await reading;
  co_return settings;
}

QCoro::Task<> introMarkAnswered(std::shared_ptr<backup::BackupStatusHub> hub,
                                std::optional<QString> accountId) {
  // With nobody signed in there is no account to record the answer for, so the call ends without
  // an error.
  if (!accountId) co_return;
  auto marking = hub->markIntroAnswered(*accountId);
  co_await marking;
}

// Saves for the account, then starts cycles without waiting for them: the intro's toast says
// the backup started, not that it finished.
QCoro::Task<> introSaveThenRun(std::shared_ptr<backup::BackupSettingsStore> store,
                               core::Container* container, std::optional<QString> accountId,
                               backup::BackupSettings settings) {
  // A save that throws leaves the coroutine here, and no cycle is started on settings that were
  // not stored.
  auto saving = store->save(std::move(settings), std::move(accountId));
  co_await saving;
  // Looked up only now, so the facade can be built without asking for the coordinator; the
  // container must still be alive when the save ends.
  auto coordinator = container->get(keys::BackupCoordinator);
  const core::SharedRun<> running = coordinator->runCycles();
  Q_UNUSED(running);
}

}  // namespace

BackupEstimateFunction backupEstimateOf(core::Container& c) {
  auto hold = std::make_shared<IntroEstimatorHold>();
  hold->engine = c.get(keys::BackupEngine);
  hold->store = c.get(keys::CatalogStore);
  hold->roots = c.get(keys::LibraryRootStore);
  hold->index = c.get(keys::LibraryIndexDatabase);
  // A plain pointer taken once, which is why hold keeps the engine. When it is null, the estimate
  // gets an empty catalog view.
  backup::CatalogChangeUploader* uploader = hold->engine->cycleSources().uploader;
  hold->estimator = std::make_unique<backup::BackupEstimator>(backup::BackupEstimator::Sources{
      .roots = [roots = hold->roots] { return introRootsOf(roots); },
      .library = *hold->index,
      .catalog = hold->store->cloud,
      .catalogView = [uploader]() -> backup::EstimateCatalogView {
        if (!uploader) return {};
        // Read at each call, so an estimate sees the catalog as it is then and not as it was when
        // the function was built.
        return {uploader->snapshot(), uploader->lastHead()};
      },
  });
  return [hold](backup::BackupSettings settings) {
    return introEstimateWith(hold, std::move(settings));
  };
}

std::function<std::optional<QString>()> signedInAccountIdOf(core::Container& c) {
  auto account = c.get(keys::AccountService);
  return [account]() -> std::optional<QString> {
    // The session is read again at each call, so signing out or switching accounts is noticed
    // without rebuilding the function.
    const auto& session = account->currentSession();
    if (!session) return std::nullopt;
    return session->user.id;
  };
}

views::BackupIntroFacade backupIntroFacadeOf(core::Container& c) {
  auto store = c.get(keys::BackupSettingsStore);
  auto hub = c.get(keys::BackupStatusHolder);
  auto roots = c.get(keys::LibraryRootStore);
  auto accountId = signedInAccountIdOf(c);
  core::Container* container = &c;
  views::BackupIntroFacade facade;
  facade.readAccountBackupSettings = [store, accountId] {
    return introSettingsOf(store, accountId);
  };
  facade.estimateBackup = backupEstimateOf(c);
  facade.markIntroAnswered = [hub, accountId] { return introMarkAnswered(hub, accountId()); };
  facade.roots = [roots] { return introRootsOf(roots); };
  facade.saveSettings = [store, container, accountId](backup::BackupSettings settings) {
    // The account is settled before the save begins, so the settings go to whoever was signed in
    // at the time of the call, even if that changes while the save is under way.
    return introSaveThenRun(store, container, accountId(), std::move(settings));
  };
  return facade;
}

}  // namespace vellora::shell
