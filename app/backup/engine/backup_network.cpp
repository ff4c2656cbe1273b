// The gate of the cycle: what the network and the settings allow now.

#include "app/backup/engine/backup_engine.h"
#include "app/core/log.h"

#include <QNetworkInformation>

using namespace Qt::StringLiterals;

namespace vellora::backup {

BackupGate backupGateFor(BackupNetwork network, const BackupSettings& settings) {
  switch (network) {
    case BackupNetwork::none:
      return {BackupWait::offline, true};
    case BackupNetwork::metered:
      if (settings.mobileData) return {std::nullopt, true};
      return {BackupWait::wifi, true};
    case BackupNetwork::unmetered:
      break;
  }
  return {std::nullopt, !settings.videos};
}

BackupNetwork readBackupNetwork() {
  // A missing backend is no reason to hold the backup: it reads as connected, noted once.
  static bool unreadableLogged = false;
  if (!QNetworkInformation::instance() &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    if (!unreadableLogged) {
      unreadableLogged = true;
      core::logLine(u"backup", u"a rede não foi lida: NetworkInformationUnavailable"_s);
    }
    return BackupNetwork::unmetered;
  }
  const QNetworkInformation* info = QNetworkInformation::instance();
  if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
    return BackupNetwork::none;
  }
  return BackupNetwork::unmetered;
}

}  // namespace vellora::backup
