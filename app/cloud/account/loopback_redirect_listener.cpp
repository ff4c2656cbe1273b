/*
 * Receives the browser's return from a sign-in as a minimal one-shot HTTP server. After listen(),
 * each connection's bytes go to serve(), which answers and, on the callback path, hands an outcome
 * to finish(). finish() stores the first outcome, stops accepting connections and emits ended(),
 * which resumes wait(); cancel() takes the same route.
 */
#include "app/cloud/account/loopback_redirect_listener.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <qcoro/qcorosignal.h>

namespace vellora::cloud {

namespace {

// The most a browser's request head may take before it is turned away.
constexpr qsizetype kMaxRedirectHead = 16 * 1024;

void answerRedirect(QTcpSocket* socket, int status, const QByteArray& reason,
                    const QByteArray& page) {
  QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  response += "Content-Type: text/html; charset=utf-8\r\n";
  response += "Cache-Control: no-store\r\n";
  response += "Connection: close\r\n";
  response += "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n";
  response += page;
  socket->write(response);
  // The answer outlives the listener: the socket goes once the browser has it.
  socket->setParent(nullptr);
  // Buffered bytes are sent before the connection closes. The disconnected signal then deletes the
  // socket, which has no parent left to do so.
  socket->disconnectFromHost();
}

const QByteArray kRedirectDonePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vellora</title></head>"
    "<body><p>Pode fechar esta janela e voltar ao Vellora.</p></body></html>";
const QByteArray kRedirectNotFoundPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Vellora</title></head>"
    "<body><p>Nada aqui.</p></body></html>";

}  // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QString expectedState, QObject* parent)
    : QObject(parent), expectedState_(std::move(expectedState)) {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
  });
}

LoopbackRedirectListener::~LoopbackRedirectListener() = default;

bool LoopbackRedirectListener::listen() {
  return server_.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackRedirectListener::redirectUri() const {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  // The port is 0 until listen() has succeeded.
  url.setPort(server_.serverPort());
  url.setPath(kPath);
  return url;
}

void LoopbackRedirectListener::serve(QTcpSocket* socket) {
  if (result_) return;
  // A request may arrive in pieces, such as "GET /oauth2/cal" and then the rest, so what came
  // earlier is kept on the socket and joined here.
  QByteArray head = socket->property("head").toByteArray() + socket->readAll();
  // Checked on the joined bytes: 16,384 are still accepted, 16,385 get a 431.
  if (head.size() > kMaxRedirectHead) {
    answerRedirect(socket, 431, "Request Header Fields Too Large", kRedirectNotFoundPage);
    return;
  }
  if (!head.contains("\r\n\r\n")) {
    socket->setProperty("head", head);
    return;
  }
  // A proper request line has three parts: method, target and version. Any other count leaves an
  // invalid URL, which gets the 404 below.
  const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
  const QUrl target = requestLine.size() == 3
                          ? QUrl(QString::fromLatin1(requestLine[1]), QUrl::StrictMode)
                          : QUrl();
  // Side requests such as a browser asking for an icon end here, and the wait goes on.
  if (requestLine.value(0) != "GET" || !target.isValid() || target.path() != kPath) {
    answerRedirect(socket, 404, "Not Found", kRedirectNotFoundPage);
    return;
  }
  const QUrlQuery query(target);
  if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != expectedState_) {
    // Not the answer to this sign-in: forged or stale. It ends the sign-in.
    answerRedirect(socket, 404, "Not Found", kRedirectNotFoundPage);
    finish({Outcome::wrongState, {}});
    return;
  }
  answerRedirect(socket, 200, "OK", kRedirectDonePage);
  finish({Outcome::received, query});
}

void LoopbackRedirectListener::finish(Result result) {
  if (result_) return;
  // Stored before ended() is emitted, because the resumed wait() reads it. A later cancel(), such
  // as the browser timer's, then changes nothing.
  result_ = std::move(result);
  server_.close();
  emit ended();
}

void LoopbackRedirectListener::cancel() {
  finish({Outcome::canceled, {}});
}

QCoro::Task<LoopbackRedirectListener::Result> LoopbackRedirectListener::wait() {
  // The outcome may be there before anyone waits; the signal has then passed and would not come
  // again.
  if (!result_) {
    auto ending = qCoro(this, &LoopbackRedirectListener::ended);
    co_await ending;
  }
  Result result = *result_;
  co_return result;
}

}  // namespace vellora::cloud
