#pragma once

#include "app/core/value.h"
#include "app/database/catalog_enums.h"
#include "app/database/catalog_records.h"
#include "app/library/media_entry.h"
#include "app/views/data/cloud_catalog.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <tuple>

// What the inspector and the status bar read of the cloud: where an item lives (presence) and
// the sizes of cloud records. The backup engine answers both; until it is wired in, the app has
// no presence source and sizes come from the views' cloud catalog (never bound yet), and tests
// fake both.

namespace vellora::views {

// The backup queue's record of a local item, as far as the inspector reads it.
struct BackupQueueRecord {
  database::BackupItemState state = database::BackupItemState::waiting;
  std::optional<QString> reason = std::nullopt;  // the stored exclusion reason name
  std::optional<QString> contentId = std::nullopt;
  auto fields() const { return std::tie(state, reason, contentId); }
  VELLORA_VALUE(BackupQueueRecord)
};

// Where an item lives: on this computer, in the cloud or both; since when the cloud copy
// exists; the device that sent a cloud-only item; the backup queue's record of a local item
// without a cloud copy; and whether backup is switched on.
struct MediaCloudState {
  library::MediaOrigin location = library::MediaOrigin::device;
  std::optional<QDateTime> since = std::nullopt;
  std::optional<QString> deviceName = std::nullopt;
  std::optional<BackupQueueRecord> queueRecord = std::nullopt;
  bool backupOn = false;
  auto fields() const { return std::tie(location, since, deviceName, queueRecord, backupOn); }
  VELLORA_VALUE(MediaCloudState)
};

// Resolves an item's presence in the cloud. Given to the inspector only while the cloud
// catalog is active. UI thread only; the task may throw (read as no presence).
class CloudPresenceSource {
 public:
  virtual ~CloudPresenceSource() = default;
  virtual QCoro::Task<MediaCloudState> resolveCloudPresence(library::MediaEntry item) = 0;
};

// The cloud media records by content id. UI thread only.
class CloudMediaRecords {
 public:
  virtual ~CloudMediaRecords() = default;
  virtual std::optional<database::CatalogMedia> mediaByContentId(
      const QString& contentId) const = 0;
};

// The present records of the views' cloud catalog, looked up in an index made once per
// snapshot. The source must outlive it. UI thread only.
class CatalogSourceRecords final : public CloudMediaRecords {
 public:
  explicit CatalogSourceRecords(const CloudCatalogSource& source) : source_(source) {}
  std::optional<database::CatalogMedia> mediaByContentId(const QString& contentId) const override;

 private:
  const CloudCatalogSource& source_;
  mutable SnapshotRef indexed_;
  mutable QHash<QString, database::CatalogMedia> byContentId_;
};

// A cloud-only key's ("c:" + content id) record size plus its paired video's (0 without one);
// none for any other key or without a record.
std::optional<qint64> cloudSizeOfKey(const CloudMediaRecords& records, const QString& key);
// cloudSizeOfKey of an item whose origin is the cloud; none for any other item.
std::optional<qint64> cloudSizeOf(const CloudMediaRecords& records,
                                  const library::MediaEntry& item);

// The exclusion reason of a record whose state is excluded; none otherwise or for a reason
// name that is no member.
std::optional<database::BackupExclusion> excludedReasonOf(const BackupQueueRecord& record);

// The local date-time of a clock text's first 13 characters read as milliseconds since the
// epoch; none when the text is shorter or they are not an integer.
std::optional<QDateTime> dateTimeOfHlc(const QString& text);

}  // namespace vellora::views
