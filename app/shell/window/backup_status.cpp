/*
 * Derives what the backup card may offer from one status snapshot; the card's record reuses the
 * same two checks.
 */
#include "app/shell/window/backup_status.h"

namespace vellora::shell {

bool backupCanRunNow(const BackupStatus& status) {
  if (!status.signedIn || !status.mediaAllowed || !status.enabled || status.pendingCount <= 0 ||
      status.quotaFull) {
    return false;
  }
  // A quota of 0 or less means no limit; 100 bytes used of 100 still passes, 101 does not.
  const bool quotaLeft = status.quotaBytes <= 0 || status.quotaBytes >= status.usedBytes;
  return quotaLeft && status.wait != backup::BackupWait::budget;
}

bool backupCanPauseOrResume(const BackupStatus& status) {
  return status.signedIn && status.loaded && status.mediaAllowed && status.enabled;
}

BackupCardRecord BackupCardRecord::of(const BackupStatus& status) {
  return {status.signedIn, backupCanRunNow(status), backupCanPauseOrResume(status),
          status.enabled && status.userPaused};
}

}  // namespace vellora::shell
