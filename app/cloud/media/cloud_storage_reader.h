#pragma once

#include "app/backup/transfer/object_transfer_client.h"
#include "app/cloud/media/cloud_media_sources.h"
#include "app/core/worker.h"

#include <QUrl>

#include <stdexcept>

namespace vellora::cloud {

// One signed GET of a stored object: its URL and the headers that sign it. Holds a signature
// and a session token: never logged, never shown.
struct SignedStorageGet {
  QUrl url;
  backup::MediaHeaders headers;
};

// Signs reads of the account's objects with its read credential: the object key of a kind and
// content id under the credential's prefix, and the header form of the signature. UI thread only.
class StorageGetSigner {
 public:
  virtual ~StorageGetSigner() = default;
  virtual QCoro::Task<SignedStorageGet> signedGet(backup::MediaObjectKind kind,
                                                  QString contentId) = 0;
  // Storage refused the credential (403): the next signedGet fetches a fresh one.
  virtual void forgetCredential() = 0;
};

// A read that storage refused or that did not complete: "get_" and the status, or the
// transport's reason ("timeout", "socket", "tls", "client", "http").
class StorageReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads stored objects through the object transfer client (which follows no redirect, so signed
// headers never reach another host) with at most two signed GETs: a 403 is tried once more with
// a fresh credential; 404 is none. A body is never read past the bound: one announced or
// growing longer fails with CloudObjectTooLarge (in memory the bound is at most the client's
// kMaxGetBytes). Into a file, the body streams as it arrives and is written off the UI thread.
// Failures name a status or a reason, never a URL or a header. The transfer client and the
// signer must outlive it. UI thread only.
class CloudStorageReader final : public CloudObjectReader {
 public:
  CloudStorageReader(backup::ObjectTransferClient& transfers, StorageGetSigner& signer);

  QCoro::Task<std::optional<QByteArray>> read(backup::MediaObjectKind kind, QString contentId,
                                              qint64 maxBytes) override;
  QCoro::Task<bool> readInto(backup::MediaObjectKind kind, QString contentId, qint64 maxBytes,
                             QString path) override;

 private:
  backup::ObjectTransferClient& transfers_;
  StorageGetSigner& signer_;
  core::SerialWorker files_{QStringLiteral("nuvem-arquivos")};
};

}  // namespace vellora::cloud
