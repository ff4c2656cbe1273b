/*
 * Works out sizes, exclusion reasons and dates from cloud and backup records. cloudSizeOf lets
 * only cloud items through to cloudSizeOfKey, which turns the key into a content id and looks up
 * its record. CatalogSourceRecords serves that lookup from a hash it rebuilds when the source's
 * snapshot changes.
 */
#include "app/views/inspector/inspector_cloud.h"

#include "app/views/data/item_keys.h"

namespace vellora::views {

std::optional<database::CatalogMedia> CatalogSourceRecords::mediaByContentId(
    const QString& contentId) const {
  SnapshotRef snapshot = source_.snapshot();
  // A changed snapshot makes the whole hash stale. With no snapshot, or one without present media,
  // the hash stays empty and lookups find nothing.
  if (snapshot != indexed_) {
    byContentId_.clear();
    if (snapshot) {
      const PresentMedia present = snapshot->presentMedia();
      if (present) {
        for (const database::CatalogMediaEntry& state : *present) {
          if (state.media) byContentId_.insert(state.contentId, *state.media);
        }
      }
    }
    indexed_ = std::move(snapshot);
  }
  const auto found = byContentId_.constFind(contentId);
  if (found == byContentId_.constEnd()) return std::nullopt;
  return *found;
}

std::optional<qint64> cloudSizeOfKey(const CloudMediaRecords& records, const QString& key) {
  const std::optional<QString> contentId = cloudIdOfKey(key);
  if (!contentId) return std::nullopt;
  const std::optional<database::CatalogMedia> media = records.mediaByContentId(*contentId);
  if (!media) return std::nullopt;
  // A record of 3000 bytes with a paired video of 5000 gives 8000.
  return media->size + media->pairSize.value_or(0);
}

std::optional<qint64> cloudSizeOf(const CloudMediaRecords& records,
                                  const library::MediaEntry& item) {
  if (item.origin() != library::MediaOrigin::cloud) return std::nullopt;
  return cloudSizeOfKey(records, item.key());
}

std::optional<database::BackupExclusion> excludedReasonOf(const BackupQueueRecord& record) {
  if (record.state != database::BackupItemState::excluded) return std::nullopt;
  return database::readBackupExclusion(record.reason);
}

std::optional<QDateTime> dateTimeOfHlc(const QString& text) {
  if (text.size() < 13) return std::nullopt;
  bool ok = false;
  // "1700000000000-0001" is read as 1700000000000 ms; what follows the 13th character is ignored.
  const qint64 ms = QStringView(text).left(13).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(ms);
}

}  // namespace vellora::views
