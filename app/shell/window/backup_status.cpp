#include "app/shell/window/backup_status.h"

namespace vellora::shell {

bool BackupStatus::canRunNow() const {
  if (!signedIn || !allowed || !switchedOn || pendingItems <= 0 || storageFull) return false;
  const bool quotaLeft = quotaBytes <= 0 || quotaBytes >= usedBytes;
  return quotaLeft && blocker != BackupBlocker::dailyBudget;
}

bool BackupStatus::needsSignIn() const {
  return signedIn &&
         (errorCode == QStringLiteral("session_lost") || errorCode == QStringLiteral("signed_out"));
}

BackupCardRecord BackupCardRecord::of(const BackupStatus& status) {
  return {status.signedIn, status.canRunNow(), status.canPauseOrResume(),
          status.switchedOn && status.pausedByUser};
}

}  // namespace vellora::shell
