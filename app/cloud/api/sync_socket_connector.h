#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>

namespace vellora::cloud {

// Opens the realtime websocket of the cloud API with a Bearer token. Certificates are checked
// against the system's authorities (or only `trustedCas` when given, as tests do); errors are
// never ignored. UI thread.
class SyncSocketConnector {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{15'000};
  // Larger incoming messages or frames end the connection (close code 1009).
  static constexpr quint64 kMaxIncomingBytes = 64 * 1024;

  explicit SyncSocketConnector(QList<QSslCertificate> trustedCas = {},
                               std::chrono::milliseconds connectTimeout = kConnectTimeout);
  virtual ~SyncSocketConnector() = default;
  SyncSocketConnector(const SyncSocketConnector&) = delete;
  SyncSocketConnector& operator=(const SyncSocketConnector&) = delete;

  // A connected socket, with the single header "Authorization: Bearer <token>". A failed
  // handshake raises SyncNetworkException "websocket", no connection within the time-out
  // "timeout". `prepare`, when given, sees the socket before it opens (to hear all it
  // receives: what arrives with the handshake is delivered before the caller resumes).
  virtual QCoro::Task<std::unique_ptr<QWebSocket>> open(
      QUrl url, QString token, std::function<void(QWebSocket&)> prepare = {});

 private:
  QList<QSslCertificate> trustedCas_;
  std::chrono::milliseconds connectTimeout_;
};

}  // namespace vellora::cloud
