#pragma once

#include "app/backup/transfer/media_read_credential.h"
#include "app/core/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vellora::views {

// Signed addresses of the originals of cloud-only videos, handed to the player as they are.
// The address lives as long as the credential has left, at most an hour and at least a
// minute. The address and the credential are never logged. UI thread only.
class CloudVideoSigner {
 public:
  CloudVideoSigner(backup::ReadCredentialProvider& credentials, const core::Clock& clock)
      : credentials_(credentials), clock_(clock) {}

  // Throws when no credential can be had.
  QCoro::Task<QString> signedUrl(QString contentId);

  // The lifetime of an address signed with `remaining` credential time.
  static std::chrono::microseconds addressLifetime(std::chrono::microseconds remaining);

 private:
  backup::ReadCredentialProvider& credentials_;
  const core::Clock& clock_;
};

}  // namespace vellora::views
