#pragma once

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "tools/fakecloud/router.h"
#include "tools/fakecloud/websocket_peer.h"

namespace fakecloud {

// The open sync sockets (/v1/sync/vellora/ws) of every account. A socket is greeted with
// "hello", hears "changed" when another device of its account pushes and "media_changed" when
// another device completes a media batch, and answers the text "ping" with "pong".
class SyncSocketHub : public QObject {
 public:
  // A client message above this many bytes closes the socket with 1009.
  static constexpr qsizetype kMaxClientMessageBytes = 16 * 1024;

  explicit SyncSocketHub(CloudServer& server);

  // Turns an authorised upgrade request into an open socket (or answers 400).
  void upgrade(const CallPtr& call);
  // {"type", "seq", "server_time"} to the account's sockets but those of exceptDeviceId.
  void announce(const QString& accountId, const QString& type, qint64 seq,
                const QString& exceptDeviceId);

  // For the control interface.
  QJsonArray describe(const QString& accountId) const;
  int drop(const QString& accountId);
  // Writes frames ({"text"}, {"json"}, {"binary": base64}, {"raw": base64 wire bytes}) to the
  // account's sockets (only deviceId's when given); -1 and error when a frame does not read.
  int sendFrames(const QString& accountId, const QString& deviceId, const QJsonArray& frames,
                 QString* error);

 private:
  struct OpenSocket {
    QString id;
    QString accountId;
    QString deviceId;
    QString sessionId;
    QPointer<WebSocketPeer> peer;
    qint64 pings = 0;
  };

  QList<std::shared_ptr<OpenSocket>> openOf(const QString& accountId) const;

  CloudServer& server_;
  QList<std::shared_ptr<OpenSocket>> sockets_;
  int counter_ = 0;
};

}  // namespace fakecloud
