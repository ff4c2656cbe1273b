#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

namespace fakecloud {

// The server side of one websocket (RFC 6455) over a socket the HTTP server handed over after
// the 101. Our own framing rather than Qt's: the control interface must be able to put any
// bytes on the wire (binary frames, broken frames) and to cut the connection without a close.
class WebSocketPeer : public QObject {
  Q_OBJECT
 public:
  // Takes ownership of socket. A client frame (or message) above maxMessageBytes closes the
  // connection with 1009.
  WebSocketPeer(QTcpSocket* socket, qsizetype maxMessageBytes, QObject* parent = nullptr);

  // The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
  static QByteArray acceptKey(const QByteArray& clientKey);

  bool isOpen() const;
  // Bytes that came with the upgrade request, read before any later ones.
  void feed(const QByteArray& bytes);
  void sendText(const QByteArray& utf8);
  void sendBinary(const QByteArray& bytes);
  // Bytes written as they are: whatever frame (or garbage) a test wants the client to see.
  void sendRaw(const QByteArray& wire);
  // A close frame with code, then the end of the connection.
  void close(quint16 code, const QByteArray& reason = {});
  // The connection cut at once, without a close frame.
  void abort();

 signals:
  void textReceived(const QString& text);
  void closed();

 private:
  void readMore();
  void processFrames();
  void handleFrame(quint8 opcode, bool fin, const QByteArray& payload);
  void finish();
  static QByteArray frame(quint8 opcode, const QByteArray& payload);

  QPointer<QTcpSocket> socket_;
  qsizetype maxMessageBytes_;
  QByteArray buffer_;
  QByteArray fragments_;
  quint8 fragmentOpcode_ = 0;
  bool closing_ = false;
  bool finished_ = false;
};

}  // namespace fakecloud
