#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace vellora::cloud {

// Where the browser comes back to after a sign-in: a listener on 127.0.0.1 (a port of the
// system's choice) that takes one request on its path carrying the expected state, answers
// it a short page and closes. Other requests get 404; a request on its path with another
// state ends the wait as a mismatch. Nothing it receives is logged. UI thread.
class LoopbackRedirectListener : public QObject {
  Q_OBJECT

 public:
  static inline const QString kPath = QStringLiteral("/oauth2/callback");

  enum class Outcome { received, wrongState, canceled };
  struct Result {
    Outcome outcome = Outcome::canceled;
    QUrlQuery query;  // the redirect's parameters, with `received`
  };

  explicit LoopbackRedirectListener(QString expectedState, QObject* parent = nullptr);
  ~LoopbackRedirectListener() override;

  // Starts listening; false when no port could be had.
  bool listen();
  // "http://127.0.0.1:<port>/oauth2/callback".
  QUrl redirectUri() const;
  bool listening() const { return server_.isListening(); }

  // Waits for the redirect, a mismatch or cancel().
  QCoro::Task<Result> wait();
  // Ends the wait as canceled and closes the listener.
  void cancel();

 signals:
  void ended();

 private:
  void serve(QTcpSocket* socket);
  void finish(Result result);

  QString expectedState_;
  QTcpServer server_;
  std::optional<Result> result_;
};

}  // namespace vellora::cloud
