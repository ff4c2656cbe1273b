#pragma once

#include "app/cloud/media/cloud_media_sources.h"
#include "app/core/worker.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <stdexcept>

namespace vellora::cloud {

// One signed GET of a stored object: its URL and the headers that sign it. Holds a signature
// and a session token: never logged, never shown.
struct SignedStorageGet {
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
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

// A read that storage refused or that did not complete: "get_" and the status, or "network".
class StorageReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads stored objects with at most two signed GETs (a 403 is tried once more with a fresh
// credential; 404 is none), following no redirect, so signed headers never reach another host.
// A body is read as it arrives and never past the bound: a longer one is cut off and fails with
// CloudObjectTooLarge. Into a file, each piece is written on a worker as it comes. Failures name
// a status or a reason, never a URL or a header. The network, the signer and the CA list must
// outlive it. UI thread only.
class CloudStorageReader final : public CloudObjectReader {
 public:
  CloudStorageReader(QNetworkAccessManager& network, StorageGetSigner& signer,
                     QList<QSslCertificate> trustedCas = {});

  QCoro::Task<std::optional<QByteArray>> read(backup::MediaObjectKind kind, QString contentId,
                                              qint64 maxBytes) override;
  QCoro::Task<bool> readInto(backup::MediaObjectKind kind, QString contentId, qint64 maxBytes,
                             QString path) override;

 private:
  using Sink = std::function<void(const QByteArray& piece)>;
  // The status of the answer whose 2xx body went to `sink`; 404 or a thrown error otherwise.
  QCoro::Task<int> get(backup::MediaObjectKind kind, QString contentId, qint64 maxBytes, Sink sink);

  QNetworkAccessManager& network_;
  StorageGetSigner& signer_;
  QList<QSslCertificate> trustedCas_;
  core::SerialWorker files_{QStringLiteral("nuvem-arquivos")};
};

}  // namespace vellora::cloud
