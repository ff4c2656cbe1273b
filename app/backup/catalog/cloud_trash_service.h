#pragma once

// The cloud trash over the catalog uploader: records marked trashed by the user (trash
// requests of at most 500 content ids), purged for good and restored. Every change the server
// accepts is recorded as catalog entries of the change batch it opened. UI thread only.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/views/actions/cloud_trash_marks.h"

#include <optional>
#include <vector>

namespace vellora::backup {

// What a purge did: items that left the cloud for good and the bytes that freed.
struct PurgeSummary {
  qint64 purged = 0;
  qint64 freedBytes = 0;
  friend bool operator==(const PurgeSummary&, const PurgeSummary&) = default;
};

// The records of the cloud trash: the live media entries whose record has a trashedAt time,
// each with its presence; latest trashedAt first (none counts 0), then latest takenAt.
std::vector<PresentCatalogMedia> trashedCloudMedia(const CatalogSnapshot& snapshot);

class CloudTrashService final : public views::CloudTrashMarks {
 public:
  CloudTrashService(CatalogChangeUploader& uploader, MediaApi& api, const core::Clock& clock)
      : uploader_(uploader), api_(api), clock_(clock) {}

  bool isBound() const override { return uploader_.boundAccount().has_value(); }
  // True when every request was sent.
  QCoro::Task<bool> markTrashed(QStringList contentIds) override;
  // Puts or deletes the "hidden" mark of each distinct content id whose snapshot mark differs
  // from `hidden`; answers how many entries went to the uploader (0 while unbound).
  QCoro::Task<qint64> setHiddenMarks(QStringList contentIds, bool hidden) override;

  // Purges the items for good, 200 ids to a request, each on the uploader's chain; their
  // entries leave the catalog. Unbound or no ids: (0, 0) without a request. A failure stops
  // the loop (logged): what the finished requests purged, or none when they purged nothing.
  QCoro::Task<std::optional<PurgeSummary>> purge(QStringList contentIds);
  // Takes the items out of the cloud trash, 500 ids to a request, each on the chain; ids the
  // snapshot holds no live record of are not sent. Unbound or no ids: 0 without a request. A
  // failure stops the loop (logged): the count restored so far, or none when it is 0.
  QCoro::Task<std::optional<qint64>> restore(QStringList contentIds);
  // The snapshot has a live entry with a record for it (in the trash or not).
  bool hasLiveRecord(const QString& contentId) const;
  // trashedCloudMedia of the current snapshot.
  std::vector<PresentCatalogMedia> trashedMedia() const {
    return trashedCloudMedia(uploader_.snapshot());
  }

 private:
  QCoro::Task<PurgeSummary> purgeChunk(QStringList ids);
  QCoro::Task<qint64> restoreChunk(QStringList ids);

  CatalogChangeUploader& uploader_;
  MediaApi& api_;
  const core::Clock& clock_;
};

}  // namespace vellora::backup
