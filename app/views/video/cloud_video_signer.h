#pragma once

#include "app/core/clock.h"
#include "app/views/video/read_credential_provider.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vellora::views {

// Signs storage reads: the object key of a content id's original under the credential's
// prefix, and a query-signed GET address for it, valid for `lifetime` from `now`.
class StorageReadSigner {
 public:
  virtual ~StorageReadSigner() = default;
  virtual QString presignOriginal(const MediaReadCredential& credential, const QString& contentId,
                                  std::chrono::microseconds lifetime,
                                  const QDateTime& now) const = 0;
};

// Signed addresses of cloud-only videos, handed to the player as they are. The address lives
// as long as the credential has left, at most an hour and at least a minute. The address and
// the credential are never logged. UI thread only.
class CloudVideoSigner {
 public:
  CloudVideoSigner(ReadCredentialProvider& credentials, const StorageReadSigner& signer,
                   const core::Clock& clock)
      : credentials_(credentials), signer_(signer), clock_(clock) {}

  // Throws when no credential can be had.
  QCoro::Task<QString> signedUrl(QString contentId);

  // The lifetime of an address signed with `remaining` credential time.
  static std::chrono::microseconds addressLifetime(std::chrono::microseconds remaining);

 private:
  ReadCredentialProvider& credentials_;
  const StorageReadSigner& signer_;
  const core::Clock& clock_;
};

}  // namespace vellora::views
