#include "app/backup/coordinator/backup_coordinator.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

#include <exception>

namespace vellora::backup {

QCoro::Task<> BackupCoordinator::runNow() {
  core::assertUiThread("BackupCoordinator::runNow");
  if (!sources_.currentAccount || !sources_.currentAccount()) co_return;
  // An earlier deletion or close may have aborted the transfer client; the forced run must
  // be able to upload.
  auto preparing = parts_.transfers.prepareRun();
  co_await preparing;
  parts_.background.requestRun();
  auto loop = runCycles(true);
  auto waiting = loop.wait();
  co_await waiting;
}

QCoro::Task<> BackupCoordinator::deleteCloudBackup(QString confirm) {
  core::assertUiThread("BackupCoordinator::deleteCloudBackup");
  std::optional<QString> account = account_;
  if (!account) account = parts_.uploader.boundAccount();
  if (!account) co_return;
  const std::weak_ptr<bool> alive = alive_;

  // Marked first: the cycle that finds the backup gone must know this device deleted it.
  auto marking = parts_.settings.setSelfDelete(true);
  co_await marking;
  std::exception_ptr refused;
  try {
    if (!sources_.deleteAllBackups) throw std::logic_error("no deletion route");
    auto deleting = sources_.deleteAllBackups(confirm);
    co_await deleting;
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused) {
    auto unmarking = parts_.settings.setSelfDelete(false);
    co_await unmarking;
    std::rethrow_exception(refused);
  }
  if (alive.expired()) co_return;

  retry_.cancel();
  debounce_.cancel();
  try {
    auto stopping = parts_.engine.stopAndWait();
    co_await stopping;
  } catch (const std::exception& e) {
    // The cycle that was running failed on its own; the deletion goes on.
    core::logLine(u"backup", QStringLiteral("o ciclo parado falhou: ") + core::errorTypeName(e));
  }
  if (alive.expired()) co_return;
  auto disabling = parts_.settings.disable(*account);
  co_await disabling;
  parts_.transfers.reset();
  parts_.background.cancel();
  if (sources_.clearCloudCache) {
    auto clearing = sources_.clearCloudCache();
    co_await clearing;
  }
  if (alive.expired()) co_return;
  if (!account_) {
    auto cycle = parts_.engine.runSharedCycle(false);
    auto waiting = cycle.wait();
    co_await waiting;
  } else {
    auto loop = runCycles();
    auto waiting = loop.wait();
    co_await waiting;
  }
}

}  // namespace vellora::backup
