#pragma once

// Brings the original of one cloud-only item onto this computer: fetched into this user's
// temporary folder, checked against its content id, written into the download folder by the
// library (which shows it at once as an item on this device) and given a fingerprint naming
// its content id. Holds its collaborators, which must outlive it. UI thread only.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/hashing/content_hasher.h"
#include "app/cloud/media/download_ports.h"
#include "app/cloud/media/download_values.h"
#include "app/cloud/media/storage_downloader.h"
#include "app/core/clock.h"
#include "app/database/catalog_store.h"
#include "app/library/library_index.h"
#include "app/library/library_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::cloud {

class CloudDownloadService final : public CloudRecordLookup {
 public:
  // `tempBase` is the system's temporary folder (tests give their own).
  CloudDownloadService(backup::CatalogChangeUploader& uploader, StorageDownloader& storage,
                       library::LibraryService& library, library::LibraryIndex& index,
                       database::CatalogStore& catalog, backup::ContentHasher& hasher,
                       const core::Clock& clock, QString tempBase);
  CloudDownloadService(const CloudDownloadService&) = delete;
  CloudDownloadService& operator=(const CloudDownloadService&) = delete;

  // The live record of a content id in the current catalog snapshot (not deleted, with a
  // record, not in the cloud trash), with its entry; none otherwise.
  std::optional<database::CatalogMediaEntry> cloudRecord(const QString& contentId) const override;

  // One item, start to end; the temporary file is gone afterwards whatever happened. Failures
  // of the steps become the outcome; an unexpected error of the registration passes up.
  QCoro::Task<DownloadOutcome> downloadOne(QString contentId, std::function<void(double)> progress);

  // The verified original in the temporary folder, or none (no record, missing in storage, a
  // copy that does not hash to its id, any other failure: logged). A transfer failure deletes
  // the file and passes up as TransferNetworkException.
  QCoro::Task<std::optional<QString>> downloadOriginal(QString contentId,
                                                       std::function<void(double)> progress);

  // The temporary folder in use, once worked out (for tests).
  const QString& tempFolder() const { return tempFolder_; }

 private:
  QCoro::Task<bool> fingerprintedOnDevice(QString contentId);
  QCoro::Task<QString> temporaryFolder();

  backup::CatalogChangeUploader& uploader_;
  StorageDownloader& storage_;
  library::LibraryService& library_;
  library::LibraryIndex& index_;
  database::CatalogStore& catalog_;
  backup::ContentHasher& hasher_;
  const core::Clock& clock_;
  QString tempBase_;
  QString tempFolder_;
};

}  // namespace vellora::cloud
