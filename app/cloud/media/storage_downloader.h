#pragma once

// Streams the original of a cloud item from object storage into a file, signed with the kept
// read credential: at most two attempts (a 403 fetches a fresh credential once). The body goes
// to disk as it arrives, never whole into memory. Holds the provider, the transfer client and
// the clock, which must outlive it. UI thread only.

#include "app/backup/transfer/media_read_credential.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vellora::cloud {

class StorageDownloader {
 public:
  StorageDownloader(backup::ReadCredentialProvider& credentials,
                    backup::ObjectTransferClient& transfers, const core::Clock& clock)
      : credentials_(credentials), transfers_(transfers), clock_(clock) {}
  StorageDownloader(const StorageDownloader&) = delete;
  StorageDownloader& operator=(const StorageDownloader&) = delete;

  // True when the object was written into `file` (which must exist, ours); false when storage
  // has no such object. Any other answer is TransferNetworkException "download_" + status;
  // transport failures pass up as the transfer client raises them.
  QCoro::Task<bool> download(QString contentId, QString file, std::function<void(double)> progress);

 private:
  backup::ReadCredentialProvider& credentials_;
  backup::ObjectTransferClient& transfers_;
  const core::Clock& clock_;
};

}  // namespace vellora::cloud
