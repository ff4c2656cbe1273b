#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::views {

// What the Cloud Trash keeps an item for after it was trashed.
inline constexpr int kCloudTrashKeepDays = 30;

// The whole days (started days count) until the items of `day` (local midnight) leave the
// Cloud Trash, seen at `now`: 30 through the day they were trashed, 1 on the 29th day after,
// 0 from the 30th on.
int cloudTrashDaysLeft(const QDateTime& day, const QDateTime& now);

// The title of a Cloud Trash day header: the header's usual title, " · " and when its items
// leave ("leaves today", "leaves in 1 day", "leaves in N days").
QString cloudTrashDayTitle(const l10n::AppLocalizations& texts, const QString& title,
                           const QDateTime& day, const QDateTime& now);

}  // namespace vellora::views
