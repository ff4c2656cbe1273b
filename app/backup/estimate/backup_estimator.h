#pragma once

#include "app/backup/catalog/catalog_head.h"
#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/estimate/backup_estimate.h"
#include "app/backup/settings/backup_settings.h"
#include "app/database/cloud_catalog_repository.h"
#include "app/database/library_index_database.h"
#include "app/library/library_root.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::backup {

// The cloud catalog as the change uploader holds it now: its snapshot and its last head.
struct EstimateCatalogView {
  CatalogSnapshot snapshot;
  std::optional<CatalogHead> head;
};

// Computes BackupEstimate from the library roots, the library index, the media fingerprints
// and the cloud catalog, without touching the backup queue. The roots and the catalog view are
// read on the UI thread; the fingerprints on the catalog's worker; every item row is read and
// tallied on the library index's worker, so a million rows never reach the UI thread.
//
// Every collaborator must outlive the estimator. UI thread only; failures of the roots, the
// fingerprints or the index reach the caller.
class BackupEstimator {
 public:
  struct Sources {
    std::function<QCoro::Task<std::vector<library::LibraryRoot>>()> roots;
    database::LibraryIndexDatabase& library;
    database::CloudCatalogRepository& catalog;
    std::function<EstimateCatalogView()> catalogView;
  };

  explicit BackupEstimator(Sources sources) : sources_(std::move(sources)) {}
  BackupEstimator(const BackupEstimator&) = delete;
  BackupEstimator& operator=(const BackupEstimator&) = delete;

  QCoro::Task<BackupEstimate> estimateBackup(BackupSettings settings);

 private:
  Sources sources_;
};

}  // namespace vellora::backup
