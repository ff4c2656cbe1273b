#pragma once

#include "app/cloud/media/cloud_media_sources.h"
#include "app/views/data/cloud_catalog.h"

#include <QHash>

namespace vellora::cloud {

// The media records of the catalog change uploader's current snapshot, looked up by content id
// through an index made once per published snapshot. The source must outlive it. UI thread only.
class SnapshotMediaRecords final : public CloudMediaRecords {
 public:
  explicit SnapshotMediaRecords(const views::CloudCatalogSource& catalog) : catalog_(catalog) {}

  std::optional<database::CatalogMedia> mediaRecord(const QString& contentId) const override;

 private:
  const views::CloudCatalogSource& catalog_;
  mutable views::SnapshotRef indexed_;
  mutable views::PresentMedia media_;
  mutable QHash<QString, std::size_t> index_;
};

}  // namespace vellora::cloud
