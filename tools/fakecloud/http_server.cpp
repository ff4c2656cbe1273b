/*
 * Accepts plain or TLS connections, cuts the incoming bytes into HTTP/1.x requests and passes each
 * to the handler as an Exchange. The handler answers, stalls, drops or takes over the socket
 * through that Exchange, at once or later. A connection works on one request at a time: busy_ is
 * set before the handler runs and cleared only by a complete keep-alive answer. Bytes that arrive
 * meanwhile wait in buffer_.
 */
#include "tools/fakecloud/http_server.h"

#include <QDateTime>
#include <QLocale>
#include <QSslServer>
#include <QTimer>
#include <QUrl>

namespace fakecloud {

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qsizetype kMaxBody = 128LL * 1024 * 1024;

QByteArray httpDate() {
  // The C locale keeps day and month names in English, as HTTP dates require, whatever the host's
  // language.
  return QLocale::c()
             .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
             .toLatin1() +
         " GMT";
}
}  // namespace

Exchange::Exchange(HttpConnection* connection, HttpRequest request, QByteArray rawRequest,
                   bool keepAlive)
    : connection_(connection),
      request_(std::move(request)),
      rawRequest_(std::move(rawRequest)),
      keepAlive_(keepAlive) {}

bool Exchange::connectionOpen() const {
  return connection_ && connection_->isOpen();
}

void Exchange::respond(const HttpResponse& response) {
  // The first outcome wins, so a second answer to the same request is ignored.
  if (answered_) return;
  answered_ = true;
  if (connection_) connection_->write(response, keepAlive_, false);
}

void Exchange::respondThenStall(const HttpResponse& response) {
  if (answered_) return;
  answered_ = true;
  if (connection_) connection_->write(response, false, true);
}

void Exchange::stall() {
  // Writes nothing, so busy_ stays set on the connection and the client waits on an open socket.
  answered_ = true;
}

void Exchange::drop() {
  if (answered_) return;
  answered_ = true;
  if (connection_) connection_->drop();
}

QTcpSocket* Exchange::takeSocket(QByteArray* leftover) {
  // Gives up the socket only while the request is unanswered; after that the caller gets null.
  if (answered_ || !connection_) return nullptr;
  answered_ = true;
  return connection_->detach(leftover);
}

HttpServer::HttpServer(ExchangeHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

bool HttpServer::listen(const QHostAddress& address, quint16 port,
                        const std::optional<QSslConfiguration>& tls) {
  if (tls) {
    auto* sslServer = new QSslServer(this);
    sslServer->setSslConfiguration(*tls);
    server_ = sslServer;
    tls_ = true;
  } else {
    server_ = new QTcpServer(this);
  }
  // A TLS connection becomes pending only once its handshake has completed.
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptPending);
  return server_->listen(address, port);
}

quint16 HttpServer::port() const {
  return server_ ? server_->serverPort() : 0;
}

void HttpServer::acceptPending() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    // No pointer is kept: the server is the parent, and the connection deletes itself on
    // disconnect.
    new HttpConnection(socket, handler_, this);
  }
}

HttpConnection::HttpConnection(QTcpSocket* socket, const ExchangeHandler& handler, QObject* parent)
    : QObject(parent), socket_(socket), handler_(handler) {
  socket_->setParent(this);
  connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    if (!detached_) deleteLater();
  });
  // Data may have arrived before readyRead was connected, and no further signal would announce it.
  readMore();
}

bool HttpConnection::isOpen() const {
  return !detached_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::readMore() {
  if (detached_) return;
  buffer_ += socket_->readAll();
  processBuffer();
}

void HttpConnection::failAndClose(int status) {
  HttpResponse response = HttpResponse::error(status, QStringLiteral("malformed_request"));
  busy_ = true;
  write(response, false, false);
}

void HttpConnection::processBuffer() {
  // Leaves the bytes in buffer_; write() schedules another pass once a keep-alive answer is out.
  if (busy_ || closing_ || detached_) return;
  const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer_.size() > kMaxHead) failAndClose(431);
    return;
  }
  const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    failAndClose(400);
    return;
  }
  HttpRequest request;
  request.method = requestLine[0];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // The split is on the newline alone, so trimming also removes the carriage return.
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }
  if (request.headers.contains("transfer-encoding")) {
    // Every client of this service sends a Content-Length.
    failAndClose(501);
    return;
  }
  bool lengthOk = true;
  const qint64 length = request.headers.contains("content-length")
                            ? request.headers.value("content-length").toLongLong(&lengthOk)
                            : 0;
  if (!lengthOk || length < 0) {
    failAndClose(400);
    return;
  }
  if (length > kMaxBody) {
    failAndClose(413);
    return;
  }
  // The 4 is the blank-line separator: a head ending at 100 with a 20-byte body needs 124 bytes.
  // Checking the length first keeps this sum small.
  const qsizetype total = headEnd + 4 + length;
  // Nothing has been consumed yet, so the head is parsed again when more bytes arrive.
  if (buffer_.size() < total) return;
  request.body = buffer_.mid(headEnd + 4, length);
  const QByteArray raw = buffer_.left(total);
  buffer_.remove(0, total);

  const QByteArray target = requestLine[1];
  const qsizetype question = target.indexOf('?');
  // Split before decoding, so an encoded question mark stays part of the path.
  request.rawPath = question < 0 ? target : target.left(question);
  request.path = QUrl::fromPercentEncoding(request.rawPath);
  if (question >= 0) request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));

  const QByteArray connection = request.header("connection").toLower();
  // HTTP/1.1 stays open unless told to close; the older form closes unless asked to stay.
  const bool keepAlive =
      requestLine[2] == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
  // Set before the call because the handler may answer at once, and write() then clears it. Set
  // afterwards, it would block the connection for good.
  busy_ = true;
  handler_(std::make_shared<Exchange>(this, std::move(request), raw, keepAlive));
}

void HttpConnection::write(const HttpResponse& response, bool keepAlive, bool stallBody) {
  if (!isOpen()) return;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                    reasonPhrase(response.status) + "\r\n";
  head += "date: " + httpDate() + "\r\n";
  bool hasLength = false;
  for (const auto& [name, value] : response.headers) {
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) hasLength = true;
    // Skipped because the connection header is written below from keepAlive.
    if (name.compare("connection", Qt::CaseInsensitive) == 0) continue;
    head += name + ": " + value + "\r\n";
  }
  // Responses with status 1xx or 204 must not carry a content length.
  if (!hasLength && response.status != 204 && response.status >= 200) {
    head += "content-length: " + QByteArray::number(response.body.size()) + "\r\n";
  }
  head += keepAlive ? "connection: keep-alive\r\n" : "connection: close\r\n";
  head += "\r\n";
  socket_->write(head);
  if (stallBody) {
    // The head has announced the full size, so for a 10-byte body the client gets 5 bytes and
    // waits for the rest.
    socket_->write(response.body.left(response.body.size() / 2));
    return;  // busy_ stays set: nothing more is read or written on this connection
  }
  socket_->write(response.body);
  if (keepAlive) {
    busy_ = false;
    // Handles a request already in the buffer from the event loop, so a run of them doesn't nest
    // handler calls.
    QTimer::singleShot(0, this, &HttpConnection::processBuffer);
  } else {
    closing_ = true;
    // Closes after the pending bytes are written, whereas abort() in drop() discards them.
    socket_->disconnectFromHost();
  }
}

void HttpConnection::drop() {
  if (!isOpen()) return;
  closing_ = true;
  socket_->abort();
}

QTcpSocket* HttpConnection::detach(QByteArray* leftover) {
  if (!isOpen()) return nullptr;
  detached_ = true;
  disconnect(socket_, nullptr, this, nullptr);
  // Hands over bytes that were read past the current request, which the new owner could not read
  // from the socket again.
  if (leftover) *leftover = buffer_;
  buffer_.clear();
  QTcpSocket* socket = socket_;
  // Without a parent the socket survives this object's deletion, and the caller now owns it.
  socket->setParent(nullptr);
  socket_ = nullptr;
  deleteLater();
  return socket;
}

}  // namespace fakecloud
