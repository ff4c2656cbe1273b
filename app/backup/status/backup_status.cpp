/*
 * Builds the backup's status from the parts known about it and derives what the user is shown.
 * Queue rows are summed in BackupQueueTally, fromParts joins that tally with the engine, catalog
 * and quota values, and the finished status yields one headline and a list of notice cards. The
 * headline is the first condition that holds, while several notices can apply at once. Nothing
 * here reads a clock or a store; the current time is passed in.
 */
#include "app/backup/status/backup_status.h"

#include <algorithm>

namespace vellora::backup {

using database::BackupItemState;

bool BackupStatus::needsSignIn() const {
  return signedIn && (lastError == u"session_lost" || lastError == u"signed_out");
}

// The order of the checks is the priority, so moving one changes what is shown. With both a full
// quota and a wait, the headline is full.
BackupHeadline backupPanelStateOf(const BackupStatus& status) {
  if (!status.signedIn) return BackupHeadline::signedOut;
  if (!status.loaded) return BackupHeadline::loading;
  if (!status.mediaAllowed) return BackupHeadline::notAllowed;
  if (!status.enabled) {
    return status.deletedElsewhere ? BackupHeadline::deletedElsewhere : BackupHeadline::off;
  }
  if (status.quotaFull) return BackupHeadline::full;
  // Usage above a known quota counts as full even without the engine's flag. With a quota of 100,
  // a usage of 100 is not yet full but 101 is; a quota of 0 is not compared.
  if (status.quotaBytes >= 1 && status.quotaBytes < status.usedBytes) return BackupHeadline::full;
  if (status.wait) return BackupHeadline::waiting;
  // The waits of the engine's own making are told elsewhere; any other error is the server's.
  if (status.lastError && *status.lastError != u"no_media_access" &&
      *status.lastError != u"signed_out" && *status.lastError != u"session_lost" &&
      *status.lastError != u"budget" && *status.lastError != u"rate_limited") {
    return BackupHeadline::serverDown;
  }
  // Failed items are part of pendingCount, so they keep the headline from reaching allDone.
  if (status.pendingCount == 0) return BackupHeadline::allDone;
  if (status.running && status.sendingCount > 0) return BackupHeadline::sending;
  // Sending has been ruled out above when running, so preparing shows only if no item is being
  // sent. Pending items without a running engine give progress.
  if (!status.running || status.preparingCount < 1) return BackupHeadline::progress;
  return BackupHeadline::preparing;
}

bool needsSpeed(const BackupStatus& status) {
  return status.enabled && !status.userPaused &&
         backupPanelStateOf(status) == BackupHeadline::sending;
}

// Each notice has a key made of its kind and usually a value it depends on, so a changed value
// gives a different key. The order of the checks is the order of the cards.
std::vector<BackupNotice> backupNotices(const BackupStatus& status, const QDateTime& now) {
  std::vector<BackupNotice> notices;
  if (!status.signedIn) return notices;
  // Comes before the loaded check, so the sign-in card can appear while the rest is still unknown.
  if (status.needsSignIn()) notices.push_back({BackupCardKind::signIn, QStringLiteral("sign_in")});
  if (!status.loaded) return notices;
  const QString quota = QString::number(status.quotaBytes);
  // The bracket excludes the over-quota case below, so at most one of the two cards appears. With
  // a quota of 100 and the flag set, a usage of 90 gives full and 120 gives over quota.
  if (status.mediaAllowed && status.enabled && status.quotaFull &&
      (status.quotaBytes < 1 || status.quotaBytes >= status.usedBytes)) {
    notices.push_back({BackupCardKind::full, QStringLiteral("full:") + quota});
  }
  // Does not depend on backup being on, unlike the full card.
  if (status.mediaAllowed && status.quotaBytes > 0 && status.quotaBytes < status.usedBytes) {
    notices.push_back({BackupCardKind::overQuota, QStringLiteral("over_quota:") + quota});
  }
  if (status.enabled && status.wait == BackupWait::budget && status.resumeAt &&
      now < *status.resumeAt) {
    // The day the user will see it resume, so a card dismissed today comes back another day.
    const QDate day = status.resumeAt->toLocalTime().date();
    notices.push_back(
        {BackupCardKind::budget,
         QStringLiteral("budget:%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day())});
  }
  // When nothing has been sent yet, the stall is measured from the moment backup was turned on.
  // With neither time known there is no stalled card.
  const std::optional<QDateTime> reference =
      status.lastSentAt ? status.lastSentAt : status.enabledAt;
  if (status.enabled && status.mediaAllowed && status.pendingCount > 0 && reference &&
      reference->msecsTo(now) >= kBackupStalledAfterMs) {
    notices.push_back(
        {BackupCardKind::stalled,
         QStringLiteral("stalled:") + QString::number(reference->toMSecsSinceEpoch())});
  }
  if (status.deletedElsewhere && !status.enabled) {
    notices.push_back({BackupCardKind::deletedElsewhere,
                       QStringLiteral("deleted:") + status.accountId.value_or(QString())});
  }
  return notices;
}

void BackupQueueTally::add(BackupItemState state, const std::optional<QString>& reason,
                           qint64 bytes, qint64 bytesSent) {
  // The bytes still to send, kept between 0 and the item's size: 100 with 30 sent leaves 70, and
  // 120 sent leaves 0. The inner max keeps the upper bound from falling below 0, which std::clamp
  // does not allow.
  const qint64 left = std::clamp<qint64>(bytes - bytesSent, 0, std::max<qint64>(bytes, 0));
  addGroup(state, reason, 1, bytes, left);
}

// Adds a whole group of rows sharing a state and reason; bytes and leftBytes are sums over the
// group. Only the sending and confirming states use leftBytes, the other pending ones count their
// full size.
void BackupQueueTally::addGroup(BackupItemState state, const std::optional<QString>& reason,
                                qint64 rows, qint64 bytes, qint64 leftBytes) {
  switch (state) {
    case BackupItemState::done:
      doneCount += rows;
      break;
    case BackupItemState::excluded:
      // An excluded row whose reason names no known exclusion is not counted anywhere.
      if (const auto exclusion = database::readBackupExclusion(reason)) {
        exclusionCounts[*exclusion] += rows;
      }
      break;
    case BackupItemState::tooLarge:
      tooLargeCount += rows;
      break;
    case BackupItemState::failed:
      // Failed rows count twice on purpose of the totals: once as failed and once as still
      // pending.
      failedCount += rows;
      pendingCount += rows;
      pendingBytes += bytes;
      break;
    case BackupItemState::preparing:
      preparingCount += rows;
      pendingCount += rows;
      pendingBytes += bytes;
      break;
    case BackupItemState::sending:
    case BackupItemState::confirming:
      sendingCount += rows;
      pendingCount += rows;
      pendingBytes += leftBytes;
      break;
    case BackupItemState::waiting:
    case BackupItemState::budgetWait:
      pendingCount += rows;
      pendingBytes += bytes;
      break;
  }
}

BackupStatus BackupStatus::fromParts(const BackupStatusParts& parts) {
  BackupStatus status;
  status.signedIn = true;
  status.accountId = parts.accountId;
  const bool hasHead = parts.quotaBytes.has_value();
  // The status is loaded once a quota is known or the engine reports that media is not allowed.
  status.loaded = hasHead || parts.engine.notAllowed;
  // A known quota outweighs the engine's flag: 500 means allowed even if notAllowed is set, and 0
  // means not allowed. With no quota the flag decides.
  status.mediaAllowed = hasHead ? parts.quotaBytes.value_or(0) > 0 : !parts.engine.notAllowed;
  status.enabled = parts.enabled;
  status.usedBytes = parts.usedBytes.value_or(0);
  status.quotaBytes = parts.quotaBytes.value_or(0);
  status.cloudCount = parts.catalog.cloudCount;
  status.trashedCount = parts.catalog.trashedCount;
  status.trashedBytes = parts.catalog.trashedBytes;
  const BackupQueueTally& q = parts.queue;
  status.doneCount = q.doneCount;
  status.pendingCount = q.pendingCount;
  status.pendingBytes = q.pendingBytes;
  status.preparingCount = q.preparingCount;
  status.sendingCount = q.sendingCount;
  status.exclusionCounts = q.exclusionCounts;
  status.tooLargeCount = q.tooLargeCount;
  status.failedCount = q.failedCount;
  status.wait = parts.engine.wait;
  status.resumeAt = parts.engine.pausedUntil;
  status.quotaFull = parts.engine.quotaFull;
  status.lastError = parts.engine.error;
  status.running = parts.engine.running;
  status.forced = parts.engine.force;
  status.deletedElsewhere = parts.deletedElsewhere;
  status.lastSentAt = parts.lastSentAt;
  status.enabledAt = parts.enabledAt;
  // A leftover pause flag is ignored while backup is off.
  status.userPaused = parts.enabled && parts.userPaused;
  return status;
}

}  // namespace vellora::backup
