#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>

#include <functional>
#include <optional>

#include "tests/tools/fakecloud/cloud_peers.h"

namespace vellora::testing {

// A websocket client of the sync socket for the tests: keeps every text it hears in order and
// waits (boundedly, so a fault fails the test instead of hanging it) for the next one.
class SyncSocketClient {
 public:
  explicit SyncSocketClient(const CloudPeers& peers);

  // Opens /v1/sync/vellora/ws with the token as Bearer; false when the handshake fails.
  bool open(const QString& token);
  // The next text frame, or none when nothing came before the socket closed or the wait ended.
  std::optional<QString> nextText();
  std::optional<QJsonObject> nextJson();
  // The next JSON message of type, skipping others; none as above.
  std::optional<QJsonObject> next(const QString& type);
  void sendText(const QString& text);
  // Waits until the service ends the connection; its close code (1006 when cut).
  std::optional<int> waitClosed();

 private:
  bool wait(const std::function<bool()>& done);

  const CloudPeers& peers_;
  QWebSocket socket_;
  QList<QString> texts_;
  bool closed_ = false;
};

// Sends an upgrade request for path over TLS by hand and returns the answer's status line
// and head, so a test sees exactly what came back before any 101.
QByteArray rawUpgradeHead(const CloudPeers& peers, const QString& path,
                          const QByteArray& authorization);

}  // namespace vellora::testing
