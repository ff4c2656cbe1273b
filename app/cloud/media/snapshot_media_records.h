#pragma once

#include "app/cloud/media/cloud_media_sources.h"
#include "app/core/async_gate.h"
#include "app/views/data/cloud_catalog.h"

#include <QHash>
#include <QThreadPool>

#include <memory>

namespace vellora::cloud {

// The media records of the catalog change uploader's current snapshot, looked up by content id
// through an index made once per published snapshot, on a worker (a snapshot can hold a million
// records). Lookups that come while it is made share it. The source and the pool must outlive
// it. UI thread only.
class SnapshotMediaRecords final : public CloudMediaRecords {
 public:
  SnapshotMediaRecords(const views::CloudCatalogSource& catalog, QThreadPool& workers)
      : catalog_(catalog), workers_(workers) {}

  QCoro::Task<std::optional<database::CatalogMedia>> mediaRecord(QString contentId) override;

  struct Index {
    views::SnapshotRef snapshot;
    views::PresentMedia media;
    QHash<QString, std::size_t> byId;
  };

 private:
  const views::CloudCatalogSource& catalog_;
  QThreadPool& workers_;
  std::shared_ptr<const Index> index_;
  core::SharedLoad<std::shared_ptr<const Index>> indexing_;
};

}  // namespace vellora::cloud
