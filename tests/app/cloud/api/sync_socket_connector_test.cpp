// The realtime socket's connector: a refused handshake and a peer that never answers.

#include "app/cloud/api/sync_socket_connector.h"
#include "app/sync/cloud_exceptions.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

using namespace vellora;
using namespace std::chrono_literals;

namespace {

// Reduces an attempt to one word: the failure's reason, or "connected" when open succeeds. Other
// exception types are not caught and fail the test that called it.
QString connectFailure(cloud::SyncSocketConnector& connector, const QUrl& url) {
  try {
    vellora::testing::await(connector.open(url, QStringLiteral("token")));
  } catch (const sync::SyncNetworkException& e) {
    return e.reason();
  }
  return QStringLiteral("connected");
}

TEST(SyncSocketConnectorTest, ARefusedHandshakeIsAWebsocketFailure) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QTcpServer::newConnection, [&server] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
      socket->readAll();
      // Sent on the first bytes that arrive; the peer does not check that the whole handshake
      // request is there.
      socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  cloud::SyncSocketConnector connector;
  EXPECT_EQ(connectFailure(connector,
                           QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.serverPort()))),
            "websocket");
}

// The peer answers 503 but leaves the connection open, so no disconnect helps the connector: it
// has to fail on the answer itself. The 10 s limit is generous, so waiting it out would show up as
// "timeout" instead of "websocket".
TEST(SyncSocketConnectorTest, ARefusalOnAConnectionKeptOpenIsAWebsocketFailureNotATimeout) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QTcpServer::newConnection, [&server] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
      socket->readAll();
      socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    });
  });
  cloud::SyncSocketConnector connector({}, 10s);
  EXPECT_EQ(connectFailure(connector,
                           QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.serverPort()))),
            "websocket");
}

// The listening socket lets the TCP connection succeed, but nobody reads the handshake or replies
// to it. Only the connector's own 300 ms limit can end the attempt.
TEST(SyncSocketConnectorTest, APeerThatNeverAnswersTimesOut) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  cloud::SyncSocketConnector connector({}, 300ms);
  EXPECT_EQ(connectFailure(connector,
                           QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.serverPort()))),
            "timeout");
}

}  // namespace
