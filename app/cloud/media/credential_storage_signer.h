#pragma once

#include "app/backup/transfer/media_read_credential.h"
#include "app/cloud/media/cloud_storage_reader.h"
#include "app/core/clock.h"

namespace vellora::cloud {

// Signs reads of the account's objects in the header form with the kept read credential: the
// object key under the credential's prefix, its path-style URL, and the five signing headers.
// A refused credential is dropped from the provider, so the next read fetches a fresh one. The
// provider and the clock must outlive it. UI thread only.
class CredentialStorageSigner final : public StorageGetSigner {
 public:
  CredentialStorageSigner(backup::ReadCredentialProvider& credentials, const core::Clock& clock)
      : credentials_(credentials), clock_(clock) {}

  QCoro::Task<SignedStorageGet> signedGet(backup::MediaObjectKind kind, QString contentId) override;
  void forgetCredential() override { credentials_.forget(); }

 private:
  backup::ReadCredentialProvider& credentials_;
  const core::Clock& clock_;
};

}  // namespace vellora::cloud
