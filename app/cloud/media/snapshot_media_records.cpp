#include "app/cloud/media/snapshot_media_records.h"

namespace vellora::cloud {

std::optional<database::CatalogMedia> SnapshotMediaRecords::mediaRecord(
    const QString& contentId) const {
  const views::SnapshotRef snapshot = catalog_.snapshot();
  if (!snapshot) return std::nullopt;
  if (snapshot != indexed_) {
    indexed_ = snapshot;
    media_ = snapshot->presentMedia();
    index_.clear();
    if (media_) {
      index_.reserve(qsizetype(media_->size()));
      for (std::size_t i = 0; i < media_->size(); ++i) index_.insert((*media_)[i].contentId, i);
    }
  }
  const auto found = index_.constFind(contentId);
  if (found == index_.cend()) return std::nullopt;
  return (*media_)[*found].media;
}

}  // namespace vellora::cloud
