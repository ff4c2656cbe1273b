#pragma once

// Runs a batch of downloads: the cloud-only entries with a content id, one after another, never
// in parallel, with progress per item. Holds the download service, which must outlive it. UI
// thread only.

#include "app/cloud/media/cloud_download_service.h"
#include "app/cloud/media/download_values.h"

#include <qcoro/qcorotask.h>

namespace vellora::cloud {

// What the download actions run; the app's is CloudDownloader.
class CloudDownloadRunner {
 public:
  virtual ~CloudDownloadRunner() = default;
  virtual QCoro::Task<DownloadSummary> run(DownloadRequest request) = 0;
};

class CloudDownloader final : public CloudDownloadRunner {
 public:
  explicit CloudDownloader(CloudDownloadService& service) : service_(service) {}

  // Progress (i, n, 0.0) before item i, (i, n, fraction) while it arrives, (n, n, 1.0) at the
  // end. An unexpected error of one item ends the batch and passes up.
  QCoro::Task<DownloadSummary> run(DownloadRequest request) override;

 private:
  CloudDownloadService& service_;
};

}  // namespace vellora::cloud
