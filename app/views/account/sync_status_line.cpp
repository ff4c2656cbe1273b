/*
 * Turns a sync status into one line of text: the state alone decides it unless the state is idle,
 * when the age of the last sync does.
 */
#include "app/views/account/sync_status_line.h"

#include "app/l10n/app/app_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"

#include <QWidget>

namespace vellora::views {

namespace {

constexpr qint64 kStatusMinuteMs = 60'000;
constexpr qint64 kStatusHourMs = 60 * kStatusMinuteMs;
constexpr qint64 kStatusDayMs = 24 * kStatusHourMs;

}  // namespace

QString syncStatusLine(const QWidget* context, const sync::SyncStatus& status,
                       const QDateTime& now) {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(context);
  const auto app = l10n::AppLocalizations::of(context);
  switch (status.state) {
    case sync::SyncState::off:
    case sync::SyncState::signedOut:
      return app->syncOff();
    case sync::SyncState::syncing:
      return texts->syncing();
    case sync::SyncState::offline:
      return app->noConnectionWillSync();
    case sync::SyncState::needsUpdate:
      return texts->syncNeedsUpdate(QStringLiteral("Vellora"));
    case sync::SyncState::error:
      return texts->syncFailed();
    case sync::SyncState::accountSwitchPending:
      return texts->syncWaitingForConfirmation();
    case sync::SyncState::idle:
      break;
  }
  if (!status.lastSyncAt) return texts->notSyncedYet();
  // Negative when the last sync lies ahead of now: 5 seconds ahead gives -5000, which the first
  // test takes as just now.
  const qint64 elapsed = status.lastSyncAt->msecsTo(now);
  if (elapsed < kStatusMinuteMs) return texts->syncedJustNow();
  // Integer division drops the remainder: 150,000 ms gives 2 minutes, and 3,599,999 ms still gives
  // 59.
  if (elapsed < kStatusHourMs) return texts->syncedMinutesAgo(elapsed / kStatusMinuteMs);
  // Days are tested before the hours fallback, so 90,000,000 ms (25 hours) reads as 1 day and
  // 86,399,999 ms as 23 hours.
  if (elapsed >= kStatusDayMs) return texts->syncedDaysAgo(elapsed / kStatusDayMs);
  return texts->syncedHoursAgo(elapsed / kStatusHourMs);
}

}  // namespace vellora::views
