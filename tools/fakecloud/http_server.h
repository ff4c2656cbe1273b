#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

#include "tools/fakecloud/http_types.h"

namespace fakecloud {

class HttpConnection;

// One request on a connection and the means to answer it, now or later. The fault book needs
// more than an answer: a delay is a later respond(), a stall never answers, a drop cuts the
// connection, and a websocket upgrade takes the socket away from the HTTP parser.
class Exchange {
 public:
  Exchange(HttpConnection* connection, HttpRequest request, QByteArray rawRequest, bool keepAlive);

  const HttpRequest& request() const { return request_; }
  // The request exactly as it arrived (head and body), for a hand-over after an upgrade.
  const QByteArray& rawRequest() const { return rawRequest_; }
  bool answered() const { return answered_; }
  bool connectionOpen() const;

  void respond(const HttpResponse& response);
  // Writes the head and the first half of the body, then never more: the client waits on a body
  // that stalls after the headers.
  void respondThenStall(const HttpResponse& response);
  // Leaves the request without an answer; the connection stays open until the client gives up.
  void stall();
  // Closes the connection at once, without an answer.
  void drop();
  // Detaches the socket from the HTTP parser (for an upgrade); the caller owns it afterwards.
  // Bytes that arrived after this request are returned through leftover.
  QTcpSocket* takeSocket(QByteArray* leftover);

 private:
  QPointer<HttpConnection> connection_;
  HttpRequest request_;
  QByteArray rawRequest_;
  bool keepAlive_;
  bool answered_ = false;
};

using ExchangePtr = std::shared_ptr<Exchange>;
using ExchangeHandler = std::function<void(const ExchangePtr&)>;

// A small HTTP/1.1 server (keep-alive, Content-Length bodies, one request at a time per
// connection) over TCP or TLS, bound to one address.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  explicit HttpServer(ExchangeHandler handler, QObject* parent = nullptr);

  // With a TLS configuration every connection is TLS; without, plain HTTP.
  bool listen(const QHostAddress& address, quint16 port,
              const std::optional<QSslConfiguration>& tls);
  quint16 port() const;
  bool isTls() const { return tls_; }

 private:
  void acceptPending();

  ExchangeHandler handler_;
  QTcpServer* server_ = nullptr;
  bool tls_ = false;
};

class HttpConnection : public QObject {
  Q_OBJECT
 public:
  HttpConnection(QTcpSocket* socket, const ExchangeHandler& handler, QObject* parent);

  void write(const HttpResponse& response, bool keepAlive, bool stallBody);
  void drop();
  bool isOpen() const;
  QTcpSocket* detach(QByteArray* leftover);

 private:
  void readMore();
  void processBuffer();
  void failAndClose(int status);

  QTcpSocket* socket_;
  ExchangeHandler handler_;
  QByteArray buffer_;
  bool busy_ = false;
  bool closing_ = false;
  bool detached_ = false;
};

}  // namespace fakecloud
