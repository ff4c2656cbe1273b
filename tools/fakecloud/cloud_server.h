#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "tools/fakecloud/cloud_state.h"
#include "tools/fakecloud/http_server.h"
#include "tools/fakecloud/router.h"
#include "tools/fakecloud/storage_signer.h"

namespace fakecloud {

struct ServerOptions {
  QString certFile;
  QString keyFile;
  QString caFile;        // trusted for the object store behind the storage gate
  QUrl storageUpstream;  // s3rver; none: no storage gate
  StorageConfig storage;
};

class StorageGate;

// A request that reached the redirect target, reduced to what the tests ask about.
struct RedirectHit {
  QString method;
  QString path;
  bool authorization = false;
  QStringList amzHeaders;
};

// The fake cloud service: the HTTPS API (account, provider, media and sync routes), the plain
// HTTP control interface, and the redirect target, all on 127.0.0.1.
class CloudServer : public QObject {
  Q_OBJECT
 public:
  explicit CloudServer(QObject* parent = nullptr);

  bool start(const ServerOptions& options, QString* error);

  CloudState& state() { return state_; }
  Router& api() { return api_; }
  Router& control() { return control_; }
  // The object store as clients reach it (through the storage gate) and its keys.
  const StorageConfig& storage() const { return storage_; }
  StorageGate* storageGate() const { return storageGate_; }
  // s3rver itself, for the fake's own unsigned calls (opening and completing multipart uploads).
  const QUrl& storageUpstream() const { return storageUpstream_; }
  QString apiUrl() const;
  QString controlUrl() const;
  QString redirectTargetUrl() const;
  const QList<RedirectHit>& redirectHits() const { return redirectHits_; }

  // Requests under prefix (such as "/v1/media/") must name one of apps in the next segment,
  // else 404 "app_unknown".
  void addAppPrefix(const QString& prefix, const QStringList& apps);

  // Runs handler for the call after the account's faults for its route had their say.
  void runWithFaults(const CallPtr& call, const RouteHandler& handler);
  // Ends a call: applies the fault's edits, logs the request, writes the answer.
  void finish(const Call& call, HttpResponse response);
  // The account of a call, or none (deleted accounts included: callers decide).
  Account* accountOf(const Call& call) { return state_.account(call.accountId); }

  // The JSON object of a request body, or none when it is not one.
  static std::optional<QJsonObject> jsonObjectBody(const HttpRequest& request);

  // Logs a call that ends without an HTTP answer of its own (a websocket upgrade: 101).
  void log(const Call& call, int status);

  // The media routes call this once a batch completes: the account's sync sockets hear
  // "media_changed" with seq, all but the one of the device that made the change (none: all).
  void announceMediaChanged(const QString& accountId, qint64 seq, const QString& deviceId = {}) {
    emit mediaChanged(accountId, seq, deviceId);
  }

 signals:
  void mediaChanged(const QString& accountId, qint64 seq, const QString& deviceId);

 private:
  void dispatchApi(const ExchangePtr& exchange);
  void dispatchControl(const ExchangePtr& exchange);
  void dispatchRedirectTarget(const ExchangePtr& exchange);
  std::optional<HttpResponse> authorize(const HttpRequest& request, Call& call);
  std::optional<HttpResponse> checkApp(const HttpRequest& request) const;

  CloudState state_;
  Router api_;
  Router control_;
  StorageConfig storage_;
  QUrl storageUpstream_;
  QList<QPair<QString, QStringList>> appPrefixes_;
  QList<RedirectHit> redirectHits_;
  HttpServer* apiServer_ = nullptr;
  HttpServer* controlServer_ = nullptr;
  HttpServer* redirectServer_ = nullptr;
  StorageGate* storageGate_ = nullptr;
};

}  // namespace fakecloud
