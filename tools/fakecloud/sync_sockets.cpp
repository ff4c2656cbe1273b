/*
 * Upgrades HTTP calls to websockets and keeps one entry per connection in sockets_, from the
 * handshake until its peer emits closed(). upgrade() takes the TCP socket out of the HTTP
 * exchange, wraps it in a WebSocketPeer, wires its signals and greets the client. The other
 * methods reach clients through openOf(), which picks one account's sockets that can still be
 * written to. Server events arrive through the mediaChanged signal or a direct announce(), while
 * describe(), drop() and sendFrames() inspect or disturb the connections on request.
 */
#include "tools/fakecloud/sync_sockets.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/sync_log.h"

namespace fakecloud {

// The hub is a child of the server, so the server deletes it and no other owner may.
SyncSocketHub::SyncSocketHub(CloudServer& server) : QObject(&server), server_(server) {
  // The device that caused the change is passed on as the one to leave out, so it does not hear of
  // its own batch.
  connect(&server, &CloudServer::mediaChanged, this,
          [this](const QString& accountId, qint64 seq, const QString& deviceId) {
            announce(accountId, QStringLiteral("media_changed"), seq, deviceId);
          });
}

void SyncSocketHub::upgrade(const CallPtr& call) {
  const HttpRequest& request = call->request();
  const QByteArray key = request.header("sec-websocket-key");
  // Both header values are lower-cased first, so "WebSocket" passes. Connection is a list, hence
  // contains(): "keep-alive, Upgrade" is accepted too. Refusal has to happen here, while the call
  // can still carry an ordinary HTTP reply.
  if (request.header("upgrade").toLower() != "websocket" ||
      !request.header("connection").toLower().contains("upgrade") ||
      request.header("sec-websocket-version") != "13" || key.isEmpty()) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_upgrade")));
    return;
  }
  Account* account = server_.accountOf(*call);
  const Session* session = server_.state().session(call->sessionId);
  if (!account || !session) return;  // the Bearer check has vouched for both
  // Receives bytes the client sent right behind its request; they already belong to the websocket
  // stream and would be lost if not handed to the peer.
  QByteArray leftover;
  QTcpSocket* socket = call->exchange->takeSocket(&leftover);
  if (!socket) return;  // the client went away meanwhile
  // From here the HTTP layer no longer holds the socket, so the 101 is written by hand. It must
  // precede the first frame, as the client reads HTTP until the blank line.
  socket->write(
      "HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nconnection: Upgrade\r\n"
      "sec-websocket-accept: " +
      WebSocketPeer::acceptKey(key) + "\r\n\r\n");
  server_.log(*call, 101);

  auto open = std::make_shared<OpenSocket>();
  open->id = QStringLiteral("w%1").arg(++counter_);
  open->accountId = account->id;
  open->deviceId = session->deviceId;
  open->sessionId = session->id;
  // The peer becomes a child of the hub and takes over the socket; the entry holds it through a
  // QPointer, which turns null once the peer is deleted.
  open->peer = new WebSocketPeer(socket, kMaxClientMessageBytes, this);
  sockets_.append(open);
  // The handlers capture a plain pointer, so a connection does not keep its own entry alive after
  // removal from the list.
  OpenSocket* raw = open.get();
  // Both run while the socket is in sockets_: closed() is the last thing a peer emits.
  connect(open->peer, &WebSocketPeer::textReceived, this, [raw](const QString& text) {
    if (text != QLatin1String("ping") || !raw->peer) return;
    ++raw->pings;
    raw->peer->sendText("pong");
  });
  // Drops the list's reference. A snapshot from openOf() may still hold the entry, which then
  // lives until that snapshot goes.
  connect(open->peer, &WebSocketPeer::closed, this, [this, raw] {
    sockets_.removeIf([raw](const std::shared_ptr<OpenSocket>& s) { return s.get() == raw; });
  });

  const SyncLog& log = syncLogOf(*account, QStringLiteral("vellora"));
  const QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                          {QStringLiteral("seq"), log.lastSeq},
                          {QStringLiteral("server_time"), server_.state().nowMs(account)},
                          {QStringLiteral("max_schema_version"), log.maxSchemaVersion}};
  open->peer->sendText(QJsonDocument(hello).toJson(QJsonDocument::Compact));
  // Fed last, once the handlers are connected and hello is written: a "ping" sent along with the
  // request gets its "pong" after the greeting. The local shared pointer keeps the entry valid
  // even if these bytes end the connection.
  open->peer->feed(leftover);
}

QList<std::shared_ptr<SyncSocketHub::OpenSocket>> SyncSocketHub::openOf(
    const QString& accountId) const {
  // A copy of the pointers, not a view of sockets_. abort() emits closed() synchronously, which
  // removes the entry from sockets_, and a loop over that list itself would be changed under its
  // feet.
  QList<std::shared_ptr<OpenSocket>> found;
  for (const auto& open : sockets_) {
    if (open->accountId == accountId && open->peer && open->peer->isOpen()) found.append(open);
  }
  return found;
}

void SyncSocketHub::announce(const QString& accountId, const QString& type, qint64 seq,
                             const QString& exceptDeviceId) {
  const QJsonObject message{
      {QStringLiteral("type"), type},
      {QStringLiteral("seq"), seq},
      {QStringLiteral("server_time"), server_.state().nowMs(server_.state().account(accountId))}};
  // Serialised once; each recipient gets the same bytes and the same server_time.
  const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
  for (const auto& open : openOf(accountId)) {
    // An empty exceptDeviceId leaves nobody out.
    if (!exceptDeviceId.isEmpty() && open->deviceId == exceptDeviceId) continue;
    open->peer->sendText(text);
  }
}

QJsonArray SyncSocketHub::describe(const QString& accountId) const {
  QJsonArray list;
  for (const auto& open : openOf(accountId)) {
    list.append(QJsonObject{{QStringLiteral("id"), open->id},
                            {QStringLiteral("device_id"), open->deviceId},
                            {QStringLiteral("session"), open->sessionId},
                            {QStringLiteral("pings"), open->pings}});
  }
  return list;
}

int SyncSocketHub::drop(const QString& accountId) {
  const auto open = openOf(accountId);
  for (const auto& socket : open) socket->peer->abort();
  // Counts the snapshot, since the aborted entries have left sockets_ by now.
  return int(open.size());
}

int SyncSocketHub::sendFrames(const QString& accountId, const QString& deviceId,
                              const QJsonArray& frames, QString* error) {
  enum class Kind { Text, Binary, Raw };
  // All frames are decoded before the first is written, so one unreadable frame means that no
  // socket receives part of the list.
  QList<std::pair<Kind, QByteArray>> wire;
  for (const QJsonValue& value : frames) {
    const QJsonObject frame = value.toObject();
    const auto base64 = [&frame](const char* name) {
      return QByteArray::fromBase64(frame.value(QLatin1String(name)).toString().toLatin1());
    };
    // The first matching key wins: a frame with both "text" and "json" is sent as its text. "json"
    // is tested by presence, not type, so {"json": null} sends the text null.
    if (frame.value(QStringLiteral("text")).isString()) {
      wire.append({Kind::Text, frame.value(QStringLiteral("text")).toString().toUtf8()});
    } else if (frame.contains(QStringLiteral("json"))) {
      // Any JSON value: written inside a list, then taken out of its brackets.
      const QByteArray list = QJsonDocument(QJsonArray{frame.value(QStringLiteral("json"))})
                                  .toJson(QJsonDocument::Compact);
      // The value 5 becomes [5], three bytes, and mid(1, 1) leaves 5. Compact output is needed, as
      // indented output would leave line breaks inside the brackets.
      wire.append({Kind::Text, list.mid(1, list.size() - 2)});
    } else if (frame.value(QStringLiteral("binary")).isString()) {
      wire.append({Kind::Binary, base64("binary")});
    } else if (frame.value(QStringLiteral("raw")).isString()) {
      wire.append({Kind::Raw, base64("raw")});
    } else {
      *error = QStringLiteral("each frame is {text}, {json}, {binary: base64} or {raw: base64}");
      return -1;
    }
  }
  int reached = 0;
  for (const auto& open : openOf(accountId)) {
    // A device can hold several sockets; each gets the frames and adds to the count. The result is
    // 0 when none matches, distinct from the -1 of a bad frame.
    if (!deviceId.isEmpty() && open->deviceId != deviceId) continue;
    for (const auto& [kind, bytes] : wire) {
      if (kind == Kind::Raw) {
        open->peer->sendRaw(bytes);
      } else if (kind == Kind::Binary) {
        open->peer->sendBinary(bytes);
      } else {
        open->peer->sendText(bytes);
      }
    }
    ++reached;
  }
  return reached;
}

}  // namespace fakecloud
