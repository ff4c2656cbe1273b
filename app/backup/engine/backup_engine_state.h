#pragma once

// The values the backup engine publishes and the cycle hands to a batch run.

#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/database/catalog_enums.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>
#include <tuple>

namespace vellora::backup {

// What the engine is doing.
VELLORA_ENUM(BackupPhase, idle, planning, preparing, sending, confirming, waiting, stopped)

// Why the engine holds uploads back.
VELLORA_ENUM(BackupWait, offline, wifi, lowData, charging, lowBattery, location, budget,
             rateLimited)

// The kind of network the gate reads; this platform never reports a metered one.
VELLORA_ENUM(BackupNetwork, none, unmetered, metered)

// Whether uploads may run now, and whether videos may start.
struct BackupGate {
  std::optional<BackupWait> wait;
  bool holdVideos = false;
  auto fields() const { return std::tie(wait, holdVideos); }
  VELLORA_VALUE(BackupGate)
};

// What BackupEngineState::copyWith replaces; an absent field keeps its value. The three
// optional fields of the state are given as optional-of-optional so that each can be cleared.
struct BackupEngineStateChanges {
  std::optional<BackupPhase> phase = std::nullopt;
  std::optional<QMap<database::BackupItemState, qint64>> counts = std::nullopt;
  std::optional<std::optional<QDateTime>> pausedUntil = std::nullopt;
  std::optional<std::optional<QString>> error = std::nullopt;
  std::optional<bool> notAllowed = std::nullopt;
  std::optional<bool> quotaFull = std::nullopt;
  std::optional<bool> running = std::nullopt;
  std::optional<std::optional<BackupWait>> wait = std::nullopt;
  std::optional<bool> force = std::nullopt;
  std::optional<bool> userPaused = std::nullopt;
};

// What the engine publishes; every change is a new value.
struct BackupEngineState {
  BackupPhase phase = BackupPhase::idle;
  QMap<database::BackupItemState, qint64> counts;  // queue records per state, per cycle
  std::optional<QDateTime> pausedUntil;            // no batch opens before this (UTC)
  std::optional<QString> error;                    // the last cycle's failure code
  bool notAllowed = false;
  bool quotaFull = false;
  bool running = false;
  std::optional<BackupWait> wait;
  bool force = false;
  bool userPaused = false;

  // Phase stopped, everything else at its initial value.
  static BackupEngineState stopped() {
    BackupEngineState state;
    state.phase = BackupPhase::stopped;
    return state;
  }

  BackupEngineState copyWith(const BackupEngineStateChanges& changes) const {
    BackupEngineState next = *this;
    if (changes.phase) next.phase = *changes.phase;
    if (changes.counts) next.counts = *changes.counts;
    if (changes.pausedUntil) next.pausedUntil = *changes.pausedUntil;
    if (changes.error) next.error = *changes.error;
    if (changes.notAllowed) next.notAllowed = *changes.notAllowed;
    if (changes.quotaFull) next.quotaFull = *changes.quotaFull;
    if (changes.running) next.running = *changes.running;
    if (changes.wait) next.wait = *changes.wait;
    if (changes.force) next.force = *changes.force;
    if (changes.userPaused) next.userPaused = *changes.userPaused;
    return next;
  }

  auto fields() const {
    return std::tie(phase, counts, pausedUntil, error, notAllowed, quotaFull, running, wait, force,
                    userPaused);
  }
  VELLORA_VALUE(BackupEngineState)
};

// What the cycle hands to the batch run.
struct BatchOptions {
  bool force = false;  // the cycle was asked for by the user's run-now
  auto fields() const { return std::tie(force); }
  VELLORA_VALUE(BatchOptions)
};

}  // namespace vellora::backup
