#pragma once

// The short texts built from a BackupStatus (the status bar, the settings page, the account
// card, the cards) and the number, size, speed, percent and time forms the backup screens
// share. Pure functions of their arguments. UI thread (the date and number formatters are
// made per call on it).

#include "app/backup/status/backup_status.h"
#include "app/l10n/hour_format.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace vellora::l10n {
class AppLocalizations;
class VelloraCoreLocalizations;
}  // namespace vellora::l10n

namespace vellora::backup {

// Where the texts come from: the app and core message families of one interface locale, and
// the clock the user chose for times of day.
struct BackupTextContext {
  std::shared_ptr<const l10n::AppLocalizations> app;
  std::shared_ptr<const l10n::VelloraCoreLocalizations> core;
  QString localeName;
  l10n::TimeFormat timeFormat = l10n::TimeFormat::full;

  // The families of the localization scope around `position` (English without one).
  static BackupTextContext of(const QObject* position,
                              std::optional<l10n::TimeFormat> timeFormat = std::nullopt);
  // The families of an interface locale ("en", "pt_BR").
  static BackupTextContext forLocale(const QString& localeName,
                                     std::optional<l10n::TimeFormat> timeFormat = std::nullopt);
};

// The interface locale as numbers are written in it (the locale itself when it has data, "fr"
// for Esperanto, else "en").
QString numberLocale(const BackupTextContext& context);
QString formatCount(const BackupTextContext& context, qint64 n);
// A whole percent with the locale's percent pattern ("37%", "37 %").
QString formatPercent(const BackupTextContext& context, qint64 percent);
QString formatByteSize(const BackupTextContext& context, qint64 bytes);
// Whole gigabytes without a fraction ("2 GB"); anything else as formatByteSize.
QString formatQuotaSize(const BackupTextContext& context, qint64 bytes);
QString formatSpeed(const BackupTextContext& context, qint64 bytesPerSecond);
// The local time of day, "HH:mm" on the 24-hour clock, "hh:mm a" on the 12-hour one.
QString formatResumeTime(const BackupTextContext& context, const QDateTime& time);
// The two instants fall on different local days.
bool isOtherDay(const QDateTime& a, const QDateTime& b);

// Done items over all that are done or pending, in whole percent: 100 with nothing at all, at
// most 99 while anything is pending.
qint64 backupProgressPercent(const BackupStatus& status);

std::optional<QString> backupWaitText(const BackupTextContext& context, const BackupStatus& status,
                                      const QDateTime& now);
QString backupStatusLine(const BackupTextContext& context, const BackupStatus& status,
                         const QDateTime& now, std::optional<qint64> speed = std::nullopt);

// The backup's item of the status bar.
struct StatusBarBackupItem {
  QString text;
  std::optional<QString> coarseText;  // the count taken down to the last whole ten percent
  std::optional<double> fraction;
  auto fields() const { return std::tie(text, coarseText, fraction); }
  VELLORA_VALUE(StatusBarBackupItem)
};

std::optional<StatusBarBackupItem> statusBarBackupItem(const BackupTextContext& context,
                                                       const BackupStatus& status,
                                                       const QDateTime& now,
                                                       std::optional<qint64> speed = std::nullopt);
// The account card's line while no sync status has been published.
std::optional<QString> backupMenuStatusLine(const BackupTextContext& context,
                                            const BackupStatus& status, const QDateTime& now);

// What a status card says for its kind.
QString backupCardMessage(const BackupTextContext& context, BackupCardKind kind,
                          const BackupStatus& status, const QDateTime& now);

}  // namespace vellora::backup
