/*
 * Registers two long-lived services: the hub that gathers the backup's status and the facade that
 * offers it together with its actions. The facade looks up the hub, and both share the settings
 * store, the account service and the clock. What they need for display is looked up when they are
 * built, but the coordinator is asked for only when the user sends, through a container pointer
 * kept in a closure.
 */
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/cloud/account/account_service.h"
#include "app/database/catalog_store.h"
#include "app/shell/app_clock.h"
#include "app/shell/backup_intro_services.h"
#include "app/shell/registration_modules.h"
#include "app/shell/service_keys.h"

namespace vellora::shell {

namespace {

// Send now on the coordinator, asked for when the user sends: the facade is built before it.
QCoro::Task<> facadeRunNowOn(core::Container* container) {
  // The container is used only before the first wait; from then on the frame's own pointer keeps
  // the coordinator alive until the run ends.
  auto coordinator = container->get(keys::BackupCoordinator);
  auto running = coordinator->runNow();
  co_await running;
}

// Both arguments are taken by value so that they live in the coroutine frame; a reference to the
// caller's settings could dangle while the save is suspended.
QCoro::Task<> facadeSaveFolderChoice(views::BackupIntroFacade intro,
                                     backup::BackupSettings settings) {
  auto saving = views::saveIntroFolderChoice(std::move(intro), std::move(settings));
  co_await saving;
}

}  // namespace

void registerBackupStatusHub(core::Container& c) {
  using core::holding;
  c.registerLongLived(keys::BackupStatusHolder, [](core::Container& c) {
    auto settings = c.get(keys::BackupSettingsStore);
    auto store = c.get(keys::CatalogStore);
    auto accounts = c.get(keys::AccountService);
    auto clock = c.get(keys::SystemClock);
    auto engine = c.get(keys::BackupEngine);
    // The uploader belongs to the engine, so it needs no entry in the keep list as long as the
    // engine has one.
    backup::CatalogChangeUploader* uploader = engine->cycleSources().uploader;
    auto sources = backup::BackupStatusSources::of(*engine, *uploader, *accounts);
    return holding<backup::BackupStatusHub>({settings, store, accounts, clock, engine},
                                            std::move(sources), *settings, *store, clock->timers());
  });
}

void registerBackupFacade(core::Container& c) {
  using core::holding;
  c.registerLongLived(keys::BackupFacade, [](core::Container& c) {
    auto hub = c.get(keys::BackupStatusHolder);
    auto settings = c.get(keys::BackupSettingsStore);
    auto accounts = c.get(keys::AccountService);
    auto clock = c.get(keys::SystemClock);
    // Nothing uploads yet; the engine's transfer client brings the real counter.
    auto counter = std::make_shared<backup::UploadByteCounter>();
    // The hub, settings, counter and timers are borrowed here. Their owners are in the facade's
    // keep list, and a new borrowed service needs an entry there as well.
    backup::BackupFacadeServices services;
    services.hub = hub.get();
    services.settings = settings.get();
    services.counter = counter.get();
    services.timers = &clock->timers();
    cloud::AccountService* account = accounts.get();
    services.hasSession = [account] { return account->currentSession().has_value(); };
    services.sessionUsers = accounts->userChanges();
    services.signedInAccountId = signedInAccountIdOf(c);
    // The closure keeps the container's address, so the container must outlive the facade.
    core::Container* container = &c;
    services.runNow = [container] { return facadeRunNowOn(container); };
    // The intro is made once, with the facade. The closure is not mutable, so each save passes on
    // a copy and the kept one stays usable for the next.
    services.saveIntroFolderChoice = [intro =
                                          backupIntroFacadeOf(c)](backup::BackupSettings settings) {
      return facadeSaveFolderChoice(intro, std::move(settings));
    };
    return holding<backup::BackupFacade>({hub, settings, accounts, clock, counter},
                                         std::move(services));
  });
}

}  // namespace vellora::shell
