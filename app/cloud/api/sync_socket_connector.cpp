#include "app/cloud/api/sync_socket_connector.h"

#include "app/sync/cloud_exceptions.h"

#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslConfiguration>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace vellora::cloud {

SyncSocketConnector::SyncSocketConnector(QList<QSslCertificate> trustedCas,
                                         std::chrono::milliseconds connectTimeout)
    : trustedCas_(std::move(trustedCas)), connectTimeout_(connectTimeout) {}

QCoro::Task<std::unique_ptr<QWebSocket>> SyncSocketConnector::open(
    QUrl url, QString token, std::function<void(QWebSocket&)> prepare) {
  auto socket = std::make_unique<QWebSocket>();
  // Set before the handshake: the service may speak at once, and nothing it sends is ever big.
  socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
  socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
  if (prepare) prepare(*socket);
  if (!trustedCas_.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(trustedCas_);
    socket->setSslConfiguration(tls);
  }
  // A refused upgrade (an answer other than 101 on a connection the peer keeps open) only
  // raises error(): the socket would wait in its connecting state until the time-out. Ending it
  // (on the next turn, not inside the socket's own handshake code) shows the loop the refusal.
  QWebSocket* raw = socket.get();
  const QMetaObject::Connection refusal = QObject::connect(
      raw, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), raw,
      [raw](QAbstractSocket::SocketError) {
        if (raw->state() != QAbstractSocket::ConnectedState) raw->abort();
      },
      Qt::QueuedConnection);
  const auto stopWatching = qScopeGuard([refusal] { QObject::disconnect(refusal); });
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  socket->open(request);
  const auto deadline = std::chrono::steady_clock::now() + connectTimeout_;
  while (socket->state() != QAbstractSocket::ConnectedState) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (socket->state() == QAbstractSocket::UnconnectedState) {
      throw sync::SyncNetworkException(
          QStringLiteral("websocket"),
          std::make_exception_ptr(std::runtime_error("websocket handshake failed")));
    }
    auto change = qCoro(socket.get(), &QWebSocket::stateChanged, left);
    const auto state = co_await change;
    if (!state) break;
    if (*state == QAbstractSocket::UnconnectedState) {
      throw sync::SyncNetworkException(
          QStringLiteral("websocket"),
          std::make_exception_ptr(std::runtime_error("websocket handshake failed")));
    }
  }
  if (socket->state() != QAbstractSocket::ConnectedState) {
    socket->abort();
    throw sync::SyncNetworkException(
        QStringLiteral("timeout"),
        std::make_exception_ptr(std::runtime_error("websocket connect timed out")));
  }
  co_return socket;
}

}  // namespace vellora::cloud
