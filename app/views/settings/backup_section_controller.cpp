/*
 * Saves and rereads the account's backup settings through the facade, publishing each step as a
 * new State. A save reads the stored settings first, asks for confirmation if backup is being
 * switched on, writes only a difference and then reads the result back. Every path starts with a
 * fresh read, so a draft is compared with what is stored now, not with what was loaded earlier.
 */
#include "app/views/settings/backup_section_controller.h"

namespace vellora::views {

QCoro::Task<BackupSettings> BackupSectionController::readStored() {
  auto reading = facade_.readAccountBackupSettings();
  co_return co_await std::move(reading);
}

QCoro::Task<BackupSettings> BackupSectionController::readValue() {
  auto reading = readStored();
  co_return co_await std::move(reading);
}

QCoro::Task<> BackupSectionController::save() {
  const State start = state();
  if (!start.saved || !start.edited || start.saving() || !start.isEdited()) co_return;
  State saving = start;
  saving.status = SettingsSaveStatus::saving;
  // Published before the first suspension, so a second save() or a refresh() started meanwhile
  // returns at once.
  publish(saving);
  const std::weak_ptr<bool> alive = aliveToken();
  const BackupSettings edited = *start.edited;

  std::optional<BackupSettings> stored;
  std::optional<BackupSettings> readBack;
  try {
    auto reading = readStored();
    stored = co_await std::move(reading);
    BackupSettings use = edited;
    if (edited.enabled && !stored->enabled) {
      auto asking = confirm_(edited);
      std::optional<BackupSettings> chosen = co_await std::move(asking);
      if (alive.expired()) co_return;
      // Marked for either answer and before the write, so a failed write still leaves the question
      // answered.
      auto answering = facade_.markIntroAnswered();
      co_await std::move(answering);
      if (alive.expired()) co_return;
      // No conditional operator here: GCC 12 destroys its temporary twice in a coroutine.
      if (chosen) {
        use = *chosen;
      } else {
        use.enabled = false;
      }
    }
    // Stored off, draft only switches on, answer is no: `use` equals `stored`, nothing is written,
    // and the state ends as ready with the revision unchanged.
    if (use != *stored) {
      auto writing = facade_.saveIntroFolderChoice(use);
      co_await std::move(writing);
      if (alive.expired()) co_return;
      auto rereading = readStored();
      readBack = co_await std::move(rereading);
    }
  } catch (const std::exception& e) {
    if (alive.expired()) co_return;
    logFailure(u"falha ao gravar o backup: ", e);
    if (closed()) co_return;
    State next = state();
    if (stored) {
      next.saved = stored;
    } else {
      next.saved = start.saved;
    }
    // `edited` is left alone, so the draft survives the failure.
    next.status = SettingsSaveStatus::failed;
    next.revision = start.revision + 1;
    publish(std::move(next));
    co_return;
  }
  if (alive.expired() || closed()) co_return;
  State next = state();
  if (!readBack) {
    next.saved = stored;
    next.edited = stored;
    next.status = SettingsSaveStatus::ready;
  } else {
    next.saved = readBack;
    next.edited = readBack;
    next.status = SettingsSaveStatus::saved;
    next.revision = start.revision + 1;
  }
  publish(std::move(next));
}

// Without edits this is a plain load; otherwise the draft is kept over the newly read settings.
QCoro::Task<> BackupSectionController::refresh() {
  if (state().saving()) co_return;
  if (!state().isEdited()) {
    auto loading = load();
    co_await std::move(loading);
    co_return;
  }
  const std::weak_ptr<bool> alive = aliveToken();
  BackupSettings stored;
  try {
    auto reading = readStored();
    stored = co_await std::move(reading);
  } catch (const std::exception& e) {
    if (!alive.expired()) logFailure(u"falha ao reler o backup: ", e);
    co_return;
  }
  // The read suspends, so a save may have begun or the draft gone since the first checks.
  if (alive.expired() || closed() || state().saving() || !state().edited) co_return;
  State next = state();
  BackupSettings kept = *next.edited;
  // Stored off and draft on gives off, with the draft's other edits kept.
  if (!stored.enabled) kept.enabled = false;
  next.saved = stored;
  next.edited = kept;
  next.status = SettingsSaveStatus::ready;
  publish(std::move(next));
}

// Avoids refresh(), which would carry the previous account's edits over to the new one.
QCoro::Task<> BackupSectionController::reloadAfterAccountChange() {
  discard();
  auto loading = load();
  co_await std::move(loading);
}

}  // namespace vellora::views
