#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/cloud/account/account_service.h"
#include "app/database/catalog_store.h"
#include "app/shell/app_clock.h"
#include "app/shell/registration_modules.h"
#include "app/shell/service_keys.h"

namespace vellora::shell {

void registerBackupStatusHub(core::Container& c) {
  using core::holding;
  // No engine runs and no uploader is bound yet: the hub reads the idle engine and no bound
  // account, with the real queue table, preferences and session.
  c.registerLongLived(keys::BackupStatusHolder, [](core::Container& c) {
    auto settings = c.get(keys::BackupSettingsStore);
    auto store = c.get(keys::CatalogStore);
    auto accounts = c.get(keys::AccountService);
    auto clock = c.get(keys::SystemClock);
    backup::BackupStatusSources sources;
    cloud::AccountService* account = accounts.get();
    sources.hasSession = [account] { return account->currentSession().has_value(); };
    sources.sessionUsers = accounts->userChanges();
    return holding<backup::BackupStatusHub>({settings, store, accounts, clock}, std::move(sources),
                                            *settings, *store, clock->timers());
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
    backup::BackupFacadeServices services;
    services.hub = hub.get();
    services.settings = settings.get();
    services.counter = counter.get();
    services.timers = &clock->timers();
    cloud::AccountService* account = accounts.get();
    services.hasSession = [account] { return account->currentSession().has_value(); };
    services.sessionUsers = accounts->userChanges();
    return holding<backup::BackupFacade>({hub, settings, accounts, clock, counter},
                                         std::move(services));
  });
}

}  // namespace vellora::shell
