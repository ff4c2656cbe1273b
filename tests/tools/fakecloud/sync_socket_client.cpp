/*
 * Drives the sync websocket and raw upgrade requests against a fake cloud that presents a test
 * certificate. Socket signals only fill a text queue and a closed flag; the calls a test makes
 * then spin short event loops until one of these changes or the time limit passes. Reading is
 * layered: text from the queue, JSON from the text, then a filter on the message type. The raw
 * variant blocks on a plain TLS socket instead and needs no event loop.
 */
#include "tests/tools/fakecloud/sync_socket_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace vellora::testing {

namespace {
// Long enough for a loaded machine; only reached when the answer never comes.
constexpr int kSocketWaitMs = 15000;

// Replaces the default CA list rather than adding to it, so connections are checked against the
// test CA alone.
QSslConfiguration testTls(const CloudPeers& peers) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(QSslCertificate::fromPath(peers.caFile));
  return tls;
}
}  // namespace

// Only a reference to peers is kept, so it must outlive the client.
SyncSocketClient::SyncSocketClient(const CloudPeers& peers) : peers_(peers) {
  socket_.setSslConfiguration(testTls(peers));
  QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                   [this](const QString& text) { texts_.append(text); });
  QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
}

// Polls in slices of 20 ms because socket signals arrive only while an event loop runs. The
// condition is tested first, so a text already queued costs no wait.
bool SyncSocketClient::wait(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < kSocketWaitMs) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

bool SyncSocketClient::open(const QString& token) {
  QUrl url(peers_.api + QStringLiteral("/v1/sync/vellora/ws"));
  url.setScheme(QStringLiteral("wss"));
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
  // Cleared before connecting, or the end of an earlier connection would stop the wait below at
  // once.
  closed_ = false;
  socket_.open(request);
  wait([this] { return closed_ || socket_.state() == QAbstractSocket::ConnectedState; });
  return socket_.state() == QAbstractSocket::ConnectedState;
}

std::optional<QString> SyncSocketClient::nextText() {
  // Texts that came before the close are still handed out; none is returned only once the queue is
  // empty.
  wait([this] { return !texts_.isEmpty() || closed_; });
  if (texts_.isEmpty()) return std::nullopt;
  return texts_.takeFirst();
}

std::optional<QJsonObject> SyncSocketClient::nextJson() {
  const std::optional<QString> text = nextText();
  if (!text) return std::nullopt;
  // A text that is not a JSON object gives an empty object, not none, so next() skips it and reads
  // on.
  return QJsonDocument::fromJson(text->toUtf8()).object();
}

std::optional<QJsonObject> SyncSocketClient::next(const QString& type) {
  // Skipped messages are consumed for good, and each one read gets a fresh time limit.
  while (const std::optional<QJsonObject> message = nextJson()) {
    if (message->value(QStringLiteral("type")).toString() == type) return message;
  }
  return std::nullopt;
}

void SyncSocketClient::sendText(const QString& text) {
  socket_.sendTextMessage(text);
}

std::optional<int> SyncSocketClient::waitClosed() {
  if (!wait([this] { return closed_; })) return std::nullopt;
  return int(socket_.closeCode());
}

QByteArray rawUpgradeHead(const CloudPeers& peers, const QString& path,
                          const QByteArray& authorization) {
  const QUrl api(peers.api);
  QSslSocket socket;
  socket.setSslConfiguration(testTls(peers));
  // These calls block the thread, so the server must run in another thread or process.
  socket.connectToHostEncrypted(api.host(), quint16(api.port()));
  if (!socket.waitForEncrypted(kSocketWaitMs)) return {};
  QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: " + api.authority().toUtf8() +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n";
  if (!authorization.isEmpty()) request += "Authorization: " + authorization + "\r\n";
  socket.write(request + "\r\n");
  QByteArray head;
  while (!head.contains("\r\n\r\n") && socket.waitForReadyRead(kSocketWaitMs)) {
    head += socket.readAll();
  }
  return head.left(head.indexOf("\r\n\r\n"));
}

}  // namespace vellora::testing
