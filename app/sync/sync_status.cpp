/*
 * Sorts sync states into shown and hidden ones, derives a changed status from an existing one, and
 * renders statuses and errors as text.
 */
#include "app/sync/sync_status.h"

namespace vellora::sync {

bool isShownSyncState(SyncState state) {
  switch (state) {
    case SyncState::syncing:
    case SyncState::offline:
    case SyncState::error:
    case SyncState::needsUpdate:
    case SyncState::accountSwitchPending:
      return true;
    case SyncState::off:
    case SyncState::signedOut:
    case SyncState::idle:
      return false;
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can warn when a new state is not sorted here.
  return false;
}

QString SyncError::toString() const {
  return message ? QStringLiteral("SyncError(%1: %2)").arg(code, *message)
                 : QStringLiteral("SyncError(%1)").arg(code);
}

SyncStatus SyncStatus::copyWith(const SyncStatusChange& change) const {
  SyncStatus next = *this;
  if (change.state) next.state = *change.state;
  if (change.lastSyncAt) next.lastSyncAt = change.lastSyncAt;
  // Has to follow the assignment above: given both a time and the flag, the time is set and then
  // dropped.
  if (change.clearLastSyncAt) next.lastSyncAt.reset();
  if (change.pending) next.pending = *change.pending;
  if (change.realtime) next.realtime = *change.realtime;
  if (change.error) next.error = change.error;
  if (change.clearError) next.error.reset();
  return next;
}

QString SyncStatus::toString() const {
  const QString null = QStringLiteral("null");
  return QStringLiteral("SyncStatus(%1 pending=%2 realtime=%3 lastSyncAt=%4 error=%5)")
      .arg(core::enumText(state))
      .arg(pending)
      .arg(realtime ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(lastSyncAt ? lastSyncAt->toString(Qt::ISODateWithMs) : null)
      .arg(error ? error->toString() : null);
}

}  // namespace vellora::sync
