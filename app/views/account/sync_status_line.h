#pragma once

#include "app/sync/sync_status.h"

#include <QDateTime>
#include <QString>

class QWidget;

namespace vellora::views {

// The account card's one-line sync status in the texts of `context`: the state's message, and
// for idle how long ago the last sync was (just now under a minute or when it lies ahead,
// then whole minutes, whole hours, and whole days from 24 hours on). UI thread only.
QString syncStatusLine(const QWidget* context, const sync::SyncStatus& status,
                       const QDateTime& now = QDateTime::currentDateTime());

}  // namespace vellora::views
