#pragma once

// What the sync engine publishes about itself: its state, the last failure, the outbox size
// and the realtime link. Immutable values; equality ignores an error's HTTP status, so two
// failures that read the same to the user are one status.

#include "app/core/enum_text.h"
#include "app/core/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellora::sync {

VELLORA_ENUM(SyncState, off, signedOut, idle, syncing, offline, needsUpdate, error,
             accountSwitchPending)

// True for the states the account card shows: syncing, offline, error, needsUpdate and
// accountSwitchPending.
bool isShownSyncState(SyncState state);

// `code` is "api", "network", "session_lost", "internal", "record_rejected" or
// "clear_failed"; `status` is the HTTP status of an "api" error and takes no part in equality.
struct SyncError {
  QString code;
  std::optional<QString> message{};
  std::optional<int> status{};

  // "SyncError(api: quota_exceeded)", "SyncError(clear_failed)".
  QString toString() const;

  auto fields() const { return std::tie(code, message); }
  VELLORA_VALUE(SyncError)
};

struct SyncStatus;

// The options of SyncStatus::copyWith: what is given replaces the field; the clear flags win
// over a value given for the same field.
struct SyncStatusChange {
  std::optional<SyncState> state{};
  std::optional<QDateTime> lastSyncAt{};
  bool clearLastSyncAt = false;
  std::optional<qint64> pending{};
  std::optional<bool> realtime{};
  std::optional<SyncError> error{};
  bool clearError = false;
};

struct SyncStatus {
  SyncState state = SyncState::off;
  std::optional<QDateTime> lastSyncAt;
  qint64 pending = 0;
  bool realtime = false;
  std::optional<SyncError> error;

  SyncStatus copyWith(const SyncStatusChange& change = {}) const;
  // "SyncStatus(SyncState.idle pending=0 realtime=false lastSyncAt=null error=null)".
  QString toString() const;

  auto fields() const { return std::tie(state, lastSyncAt, pending, realtime, error); }
  VELLORA_VALUE(SyncStatus)
};

}  // namespace vellora::sync
