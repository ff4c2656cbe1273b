#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

#include "tools/fakecloud/http_server.h"
#include "tools/fakecloud/router.h"

namespace fakecloud {

class CloudServer;

// A key pair the object store accepts; a read credential carries a session token, an expiry
// and no right to write.
struct StorageCredential {
  QString accessKey;
  QString secretKey;
  QString sessionToken;    // empty: none needed
  qint64 expiresAtMs = 0;  // 0: never
  bool readOnly = false;
  QString prefix;  // keys under the bucket it may reach; empty: every key
};

// The object store as clients see it: a TLS pass-through in front of s3rver that checks every
// request's Signature Version 4 (s3rver itself checks only the key and the lifetime), applies
// storage faults, logs, and forwards what passes, unsigned, to s3rver. Object keys begin with
// the account id ("<account>/..."), which is how a request finds its account's faults.
class StorageGate : public QObject {
  Q_OBJECT
 public:
  StorageGate(CloudServer& server, QUrl upstream, const QSslConfiguration& upstreamTls,
              QObject* parent);

  bool listen(const QSslConfiguration& tls);
  QString url() const;
  void addCredential(const StorageCredential& credential);
  // How the fake reaches s3rver itself (its CA), for the fake's own calls.
  const QSslConfiguration& upstreamTls() const { return upstreamTls_; }

  // The refusal of a request whose signature does not hold, or none.
  std::optional<HttpResponse> verify(const HttpRequest& request, qint64 nowMs) const;
  static HttpResponse s3Error(int status, const QString& code, const QString& message);

 private:
  void dispatch(const ExchangePtr& exchange);
  void forward(const CallPtr& call);

  CloudServer& server_;
  QUrl upstream_;
  QSslConfiguration upstreamTls_;
  QNetworkAccessManager network_;
  HttpServer* listener_ = nullptr;
  QHash<QString, StorageCredential> credentials_;
};

}  // namespace fakecloud
