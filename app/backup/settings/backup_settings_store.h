#pragma once

#include "app/backup/settings/backup_settings.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/shell/preference_store.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::backup {

// The only reader and writer of the "backup_" preferences. Backup counts as on only for
// the account that turned it on ("backup_owner"). Writes are awaited one after another in
// a fixed order; the ones that can change the settings then publish the settings read anew
// on `settings()`. Failures of the preference store, and a "backup_excluded_folders" that is
// not JSON (database::JsonFormatException), reach the caller. UI thread only.
class BackupSettingsStore {
 public:
  BackupSettingsStore(shell::PreferenceStore& preferences, const core::Clock& clock);
  BackupSettingsStore(const BackupSettingsStore&) = delete;
  BackupSettingsStore& operator=(const BackupSettingsStore&) = delete;

  QCoro::Task<BackupSettings> read(std::optional<QString> accountId);

  // A UTC time stored as decimal epoch milliseconds; none when absent or not an integer.
  QCoro::Task<std::optional<QDateTime>> readTime(QString key);
  QCoro::Task<std::optional<QDateTime>> pausedUntil();
  QCoro::Task<std::optional<QDateTime>> enabledAt();
  QCoro::Task<std::optional<QDateTime>> lastSent();
  QCoro::Task<bool> isBackupUserPaused();
  QCoro::Task<bool> isSelfDelete();
  QCoro::Task<bool> isDeletedElsewhere(QString accountId);
  QCoro::Task<bool> isIntroAnswered(QString accountId);
  QCoro::Task<std::optional<QString>> cardDismissed();

  QCoro::Task<> save(BackupSettings settings, std::optional<QString> accountId);
  // Off for the account; the owner stays.
  QCoro::Task<> disable(QString accountId);
  QCoro::Task<> markDeletedElsewhere(QString accountId);
  // Off, no owner, and the pause, deletion and card markers of the previous account gone.
  QCoro::Task<> reset();
  QCoro::Task<> setBackupUserPaused(bool paused, std::optional<QString> accountId);
  QCoro::Task<> setSelfDelete(bool flag);
  QCoro::Task<> setLastSent(QDateTime time);
  // The server's pause: no batch opens before this time, across restarts.
  QCoro::Task<> setPausedUntil(QDateTime time);
  QCoro::Task<> setIntroAnswered(QString accountId);
  QCoro::Task<> setCardDismissed(QString cardKey);

  // Every settings value published, in the order the writes completed.
  core::Stream<BackupSettings> settings() const { return published_.stream(); }

  // Epoch milliseconds of an instant, rounded down.
  static QString timeText(const QDateTime& time);

 private:
  QCoro::Task<> publishFor(std::optional<QString> accountId);
  QCoro::Task<bool> isTrue(QString key);
  QCoro::Task<bool> equals(QString key, QString value);

  shell::PreferenceStore& preferences_;
  const core::Clock& clock_;
  core::Publisher<BackupSettings> published_;
};

// The settings of the signed-in account (none when signed out gives backup off). The
// account's id comes from the account service; until it is wired, any source of it will do.
QCoro::Task<BackupSettings> readAccountBackupSettings(
    BackupSettingsStore& store, std::function<std::optional<QString>()> signedInUserId);

}  // namespace vellora::backup
