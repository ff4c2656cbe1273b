/*
 * Speaks the server side of the websocket protocol over a connected TCP socket. Incoming bytes
 * gather in buffer_, processFrames() cuts and unmasks whole frames, and handleFrame() answers
 * control frames or joins fragments until a text message can be emitted. Outgoing data is framed
 * and passes through sendRaw(), which writes only while the peer is open. An orderly end goes
 * through close(), which sets closing_ and leaves the socket a grace period; finish() is the
 * common end of all paths, emits closed() once and schedules deletion.
 */
#include "tools/fakecloud/websocket_peer.h"

#include <QCryptographicHash>
#include <QTimer>
#include <QtEndian>

namespace fakecloud {

namespace {
// Opcodes from 8 upwards are control frames, which handleFrame() relies on when it compares with
// kWsClose.
constexpr quint8 kWsContinuation = 0x0;
constexpr quint8 kWsText = 0x1;
constexpr quint8 kWsBinary = 0x2;
constexpr quint8 kWsClose = 0x8;
constexpr quint8 kWsPing = 0x9;
constexpr quint8 kWsPong = 0xA;
constexpr quint16 kWsProtocolError = 1002;
constexpr quint16 kWsTooBig = 1009;
constexpr int kWsCloseGraceMs = 2000;
}  // namespace

WebSocketPeer::WebSocketPeer(QTcpSocket* socket, qsizetype maxMessageBytes, QObject* parent)
    : QObject(parent), socket_(socket), maxMessageBytes_(maxMessageBytes) {
  // As a child, the socket is deleted together with the peer.
  socket_->setParent(this);
  connect(socket_, &QTcpSocket::readyRead, this, &WebSocketPeer::readMore);
  // One broken connection can raise both signals; finish() acts on the first and ignores the
  // other.
  connect(socket_, &QTcpSocket::disconnected, this, &WebSocketPeer::finish);
  connect(socket_, &QTcpSocket::errorOccurred, this, &WebSocketPeer::finish);
}

QByteArray WebSocketPeer::acceptKey(const QByteArray& clientKey) {
  // The key is hashed as the text received, not decoded first. The fixed suffix is the one the
  // protocol prescribes, and the 20 raw digest bytes become 28 base64 characters.
  return QCryptographicHash::hash(clientKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                  QCryptographicHash::Sha1)
      .toBase64();
}

bool WebSocketPeer::isOpen() const {
  // A peer that has sent its close frame counts as not open, though its socket is still connected.
  return !finished_ && !closing_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void WebSocketPeer::feed(const QByteArray& bytes) {
  buffer_ += bytes;
  processFrames();
}

void WebSocketPeer::sendText(const QByteArray& utf8) {
  sendRaw(frame(kWsText, utf8));
}

void WebSocketPeer::sendBinary(const QByteArray& bytes) {
  sendRaw(frame(kWsBinary, bytes));
}

void WebSocketPeer::sendRaw(const QByteArray& wire) {
  // Data for a closing or finished peer is dropped without notice, so callers need no check of
  // their own.
  if (isOpen()) socket_->write(wire);
}

void WebSocketPeer::close(quint16 code, const QByteArray& reason) {
  // The first close wins: a later call neither sends a second frame nor changes the code.
  if (!isOpen()) return;
  QByteArray payload(2, Qt::Uninitialized);
  qToBigEndian(code, payload.data());
  // A control payload holds at most 125 bytes, and the code takes two of them.
  payload += reason.left(123);
  socket_->write(frame(kWsClose, payload));
  // Set after the write; from here isOpen() is false, so no data frame can follow the close frame.
  closing_ = true;
  // The client answers with its own close frame and goes; what it still sends meanwhile is
  // read and dropped, so no reset overtakes the close frame on its way out.
  QTimer::singleShot(kWsCloseGraceMs, this, [this] {
    if (socket_) socket_->disconnectFromHost();
  });
}

void WebSocketPeer::abort() {
  if (socket_ && !finished_) socket_->abort();
  // Aborting a connected socket has usually run finish() already through disconnected; this call
  // covers a socket that had nothing left to signal.
  finish();
}

void WebSocketPeer::finish() {
  if (finished_) return;
  // Set before the signal, so a handler that calls back into the peer cannot emit closed() twice.
  // Deletion is deferred because the caller may be a method of this peer or a signal of its
  // socket.
  finished_ = true;
  emit closed();
  deleteLater();
}

void WebSocketPeer::readMore() {
  if (!socket_) return;
  const QByteArray bytes = socket_->readAll();
  if (closing_) return;  // after our close frame the client's bytes no longer matter
  buffer_ += bytes;
  processFrames();
}

// Client frames: FIN/opcode byte, MASK bit and length (7, 16 or 64 bits), the mask, the
// masked payload. A client that does not mask breaks the protocol.
void WebSocketPeer::processFrames() {
  // One read can hold several frames or part of one. The flags are tested on each round, since
  // handling a frame can close or finish the peer.
  while (!closing_ && !finished_ && buffer_.size() >= 2) {
    const auto b0 = static_cast<quint8>(buffer_[0]);
    const auto b1 = static_cast<quint8>(buffer_[1]);
    const bool fin = (b0 & 0x80) != 0;
    const quint8 opcode = b0 & 0x0F;
    // The three reserved bits belong to extensions, and a frame that sets one is refused, as is a
    // frame without the mask bit.
    if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) {
      close(kWsProtocolError);
      return;
    }
    quint64 length = b1 & 0x7F;
    qsizetype header = 2;
    // Lengths up to 125 sit in the second byte itself; 126 announces two more bytes and 127 eight,
    // both big-endian. A return here leaves buffer_ untouched, so the header is parsed anew when
    // more bytes arrive.
    if (length == 126) {
      if (buffer_.size() < 4) return;
      length = qFromBigEndian<quint16>(buffer_.constData() + 2);
      header = 4;
    } else if (length == 127) {
      if (buffer_.size() < 10) return;
      length = qFromBigEndian<quint64>(buffer_.constData() + 2);
      header = 10;
    }
    // Judged from the header alone, before the payload is buffered, and before the length is
    // narrowed to qsizetype below.
    if (length > quint64(maxMessageBytes_)) {
      close(kWsTooBig);
      return;
    }
    // A masked "ping" takes 2 + 4 + 4 = 10 bytes; with fewer in the buffer the frame waits.
    const qsizetype total = header + 4 + qsizetype(length);
    if (buffer_.size() < total) return;
    const QByteArray mask = buffer_.mid(header, 4);
    QByteArray payload = buffer_.mid(header + 4, qsizetype(length));
    // The four mask bytes repeat over the payload and start afresh with each frame.
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i % 4]);
    buffer_.remove(0, total);
    handleFrame(opcode, fin, payload);
  }
}

void WebSocketPeer::handleFrame(quint8 opcode, bool fin, const QByteArray& payload) {
  // Control frames may arrive between the fragments of a message, so they are dealt with before
  // the fragment state is looked at. They cannot be fragmented themselves.
  if (opcode >= kWsClose) {
    if (!fin || payload.size() > 125) {
      close(kWsProtocolError);
    } else if (opcode == kWsClose) {
      // The client's close, echoed; it has nothing more to send, so the connection ends now.
      const quint16 code =
          payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1000;
      close(code);
      if (socket_) socket_->disconnectFromHost();
    } else if (opcode == kWsPing) {
      sendRaw(frame(kWsPong, payload));
    } else if (opcode != kWsPong) {
      close(kWsProtocolError);
    }
    return;
  }
  if (opcode == kWsContinuation) {
    // Zero means that no message is under way. A continuation needs one to continue, while a text
    // or binary frame must not start before the last one is complete.
    if (fragmentOpcode_ == 0) {
      close(kWsProtocolError);
      return;
    }
  } else if (opcode == kWsText || opcode == kWsBinary) {
    if (fragmentOpcode_ != 0) {
      close(kWsProtocolError);
      return;
    }
    fragmentOpcode_ = opcode;
    fragments_.clear();
  } else {
    close(kWsProtocolError);
    return;
  }
  // Each frame has passed the limit alone, but the sum counts here: with a limit of 16,384, two
  // fragments of 10,000 bytes end the connection.
  if (fragments_.size() + payload.size() > maxMessageBytes_) {
    close(kWsTooBig);
    return;
  }
  fragments_ += payload;
  if (!fin) return;
  // The state is cleared before the signal, so the peer is ready for the next message whatever the
  // receiver does.
  const quint8 whole = fragmentOpcode_;
  fragmentOpcode_ = 0;
  const QByteArray message = std::exchange(fragments_, QByteArray());
  // The service speaks text only; binary messages are read and ignored.
  if (whole == kWsText) emit textReceived(QString::fromUtf8(message));
}

QByteArray WebSocketPeer::frame(quint8 opcode, const QByteArray& payload) {
  QByteArray out;
  // Each frame goes out whole, with FIN set, and unmasked, as the protocol asks of a server.
  out.append(char(0x80 | opcode));
  const qsizetype size = payload.size();
  // The shortest length form is used: 125 fits the second byte, 126 is written as 126, 0, 126, and
  // 65,536 needs the marker 127 and eight bytes.
  if (size < 126) {
    out.append(char(size));
  } else if (size <= 0xFFFF) {
    out.append(char(126));
    char length[2];
    qToBigEndian(quint16(size), length);
    out.append(length, 2);
  } else {
    out.append(char(127));
    char length[8];
    qToBigEndian(quint64(size), length);
    out.append(length, 8);
  }
  return out + payload;
}

}  // namespace fakecloud
