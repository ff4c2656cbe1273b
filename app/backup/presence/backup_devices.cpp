/*
 * Reduces the account's device list to the ids that belong to this app, keeping a failed listing
 * apart from an empty one.
 */
#include "app/backup/presence/backup_devices.h"

#include "app/core/error_name.h"
#include "app/core/log.h"

namespace vellora::backup {

QCoro::Task<std::optional<QSet<QString>>> listBackupDevices(
    std::function<QCoro::Task<QList<cloud::AccountDevice>>()> listDevices) {
  QList<cloud::AccountDevice> devices;
  try {
    auto listing = listDevices();
    devices = co_await std::move(listing);
  } catch (...) {
    core::logLine(u"backup", QStringLiteral("a lista de aparelhos não veio: ") +
                                 core::errorTypeName(std::current_exception()));
    // An empty set would claim that the account has no such device; none says that the devices are
    // unknown.
    co_return std::nullopt;
  }
  QSet<QString> ids;
  for (const cloud::AccountDevice& device : devices) {
    if (device.appId == u"vellora") ids.insert(device.id);
  }
  co_return ids;
}

}  // namespace vellora::backup
