#pragma once

// Reads one object of the account's storage under the kept read credential: signed in its
// headers, at most two attempts (a 403 fetches a fresh credential once). Used by the cloud
// media cache and the catalog reads. UI thread only.

#include "app/backup/transfer/media_read_credential.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/clock.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::backup {

class StorageObjectReader {
 public:
  StorageObjectReader(ReadCredentialProvider& credentials, ObjectTransferClient& transfers,
                      const core::Clock& clock)
      : credentials_(credentials), transfers_(transfers), clock_(clock) {}

  // The object's bytes; none when it does not exist. Any status but 2xx, 404 and one 403 is
  // TransferNetworkException "get_" + the status; transport failures pass up as they are.
  QCoro::Task<std::optional<QByteArray>> getStorageObject(QString objectKey);

 private:
  ReadCredentialProvider& credentials_;
  ObjectTransferClient& transfers_;
  const core::Clock& clock_;
};

}  // namespace vellora::backup
