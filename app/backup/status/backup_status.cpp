#include "app/backup/status/backup_status.h"

namespace vellora::backup {

bool BackupStatus::needsSignIn() const {
  return signedIn && (lastError == u"session_lost" || lastError == u"signed_out");
}

BackupHeadline backupPanelStateOf(const BackupStatus& status) {
  if (!status.signedIn) return BackupHeadline::signedOut;
  if (!status.loaded) return BackupHeadline::loading;
  if (!status.mediaAllowed) return BackupHeadline::notAllowed;
  if (!status.enabled) {
    return status.deletedElsewhere ? BackupHeadline::deletedElsewhere : BackupHeadline::off;
  }
  if (status.quotaFull) return BackupHeadline::full;
  if (status.quotaBytes >= 1 && status.quotaBytes < status.usedBytes) return BackupHeadline::full;
  if (status.wait) return BackupHeadline::waiting;
  // The waits of the engine's own making are told elsewhere; any other error is the server's.
  if (status.lastError && *status.lastError != u"no_media_access" &&
      *status.lastError != u"signed_out" && *status.lastError != u"session_lost" &&
      *status.lastError != u"budget" && *status.lastError != u"rate_limited") {
    return BackupHeadline::serverDown;
  }
  if (status.pendingCount == 0) return BackupHeadline::allDone;
  if (status.running && status.sendingCount > 0) return BackupHeadline::sending;
  if (!status.running || status.preparingCount < 1) return BackupHeadline::progress;
  return BackupHeadline::preparing;
}

}  // namespace vellora::backup
