#pragma once

// The pure part of queue planning: what every library item's queue record should say, given
// the listing, the fingerprints, the cloud catalog, the settings and the queue as it is. Any
// thread; the inputs are read, never changed.

#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/queue/backup_queue_item.h"
#include "app/backup/settings/backup_settings.h"
#include "app/library/library_index.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellora::backup {

// Photos and live photos before videos; items probably in the cloud already before everything.
inline constexpr qint64 kPhotoPriorityBonus = qint64(1) << 50;
inline constexpr qint64 kProbablePriorityBonus = qint64(1) << 52;

struct QueuePlanInputs {
  CatalogSnapshot snapshot;
  QSet<QString> unavailable;
  QHash<QString, database::MediaFingerprint> fingerprints;
  QHash<QString, QString> folderOf;  // asset id to the excluded folder key holding it
  library::LibraryIndexState listing;
  qint64 now = 0;
  BackupSettings settings;
  QSet<QString> probable;
  QHash<QString, BackupQueueItem> queue;
  QHash<QString, qint64> sizes;
};

struct QueuePlan {
  std::vector<BackupQueueItem> writes;  // in listing order
  QStringList deletes;                  // records of items no longer listed
};

QueuePlan planQueueItems(const QueuePlanInputs& in);

// The whole in-memory part of a plan, as one pass off the UI thread: the probable set
// (`in.probable` is replaced by it), the queue mapped by asset id and the plan.
struct QueuePlanOutcome {
  QueuePlan plan;
  QSet<QString> probable;
};
QueuePlanOutcome planQueueFrom(QueuePlanInputs in, std::vector<BackupQueueItem> queue);

// The first reason that applies: videos, screenshots, folder, icloudOnly.
std::optional<database::BackupExclusion> exclusionReasonOf(const library::MediaEntry& item,
                                                           const BackupSettings& settings,
                                                           const std::optional<QString>& folderKey,
                                                           const QSet<QString>& unavailable);

// Marked a screenshot by the listing, or its folder key or file name says "screenshot" or
// "captura" (any case).
bool isScreenshotItem(const library::MediaEntry& item, const std::optional<QString>& folderKey);

// The listed items without a fingerprint whose time and size match a live cloud record: the
// same second, or for a floating time the same seconds past a quarter hour within 26 hours.
QSet<QString> matchAlreadyInCloud(const std::vector<PresentCatalogMedia>& records,
                                  const QSet<QString>& fingerprinted,
                                  const library::LibraryIndexState& listing);

}  // namespace vellora::backup
