/*
 * Turns the day that trashed items belong to and the current time into the days they have left,
 * then into a header title.
 */
#include "app/views/section/cloud_trash_titles.h"

#include "app/l10n/app/app_localizations.h"

namespace vellora::views {

int cloudTrashDaysLeft(const QDateTime& day, const QDateTime& now) {
  const QDateTime leaves = day.addDays(kCloudTrashKeepDays);
  if (leaves <= now) return 0;
  const qint64 minutes = now.secsTo(leaves) / 60;
  // Rounds up: 42300 minutes (29 days 9 hours) give 30.
  return int((minutes + 1439) / 1440);
}

QString cloudTrashDayTitle(const l10n::AppLocalizations& texts, const QString& title,
                           const QDateTime& day, const QDateTime& now) {
  return texts.cloudTrashItemExpiry(title, cloudTrashDaysLeft(day, now));
}

}  // namespace vellora::views
