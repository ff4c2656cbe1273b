/*
 * Waits for the read credential, then builds the object's URL and signing headers from that one
 * copy, so key, region and token belong together.
 */
#include "app/cloud/media/credential_storage_signer.h"

#include "app/backup/transfer/storage_signing.h"
#include "app/core/ui_thread.h"

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace vellora::cloud {

QCoro::Task<SignedStorageGet> CredentialStorageSigner::signedGet(backup::MediaObjectKind kind,
                                                                 QString contentId) {
  core::assertUiThread("CredentialStorageSigner::signedGet");
  auto fetching = credentials_.credential();
  const backup::MediaReadCredential credential = co_await fetching;
  SignedStorageGet get;
  get.url =
      backup::storageObjectUri(credential, backup::storageObjectKey(credential, kind, contentId));
  // The URL must be set first, as the headers are computed from it. The clock is read after the
  // credential has arrived, so a slow fetch does not age the signature.
  get.headers =
      backup::signedGetHeaders(credential.accessKeyId, clock_.now(), credential.region,
                               credential.secretAccessKey, credential.sessionToken, get.url);
  co_return get;
}

}  // namespace vellora::cloud
