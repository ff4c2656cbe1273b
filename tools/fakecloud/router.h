#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tools/fakecloud/cloud_state.h"
#include "tools/fakecloud/http_server.h"

namespace fakecloud {

class CloudServer;

// One request on its way through a route: the exchange, the path's named parts, and the account
// and session the request was found to belong to. Handlers answer through reply(), now or
// later (a handler that calls object storage answers when that call ends).
struct Call {
  ExchangePtr exchange;
  CloudServer* server = nullptr;
  QString routeName;
  QHash<QString, QString> params;
  QString accountId;           // empty when the request names no known account
  QString sessionId;           // empty on routes without a Bearer token
  std::optional<Fault> fault;  // the fault this request drew, if any
  bool control = false;        // requests of the control interface are not logged
  bool storage = false;        // object bodies are logged by size only

  const HttpRequest& request() const { return exchange->request(); }
  QString param(const QString& name) const { return params.value(name); }
  void reply(HttpResponse response) const;
};

using CallPtr = std::shared_ptr<Call>;
using RouteHandler = std::function<void(const CallPtr&)>;
// Names the account of a request on a route without a Bearer token (an id token's subject, a
// refresh token's owner, a client id), so faults and the log can be kept per account.
using AccountResolver = std::function<QString(const HttpRequest&, CloudState&)>;

struct Route {
  QByteArray method;
  QString pattern;  // "/v1/me/devices/{id}": a braced segment matches one path segment
  bool bearer = true;
  AccountResolver accountOf;
  RouteHandler handler;

  QString name() const { return QString::fromLatin1(method) + QLatin1Char(' ') + pattern; }
};

struct RouteMatch {
  const Route* route = nullptr;
  QHash<QString, QString> params;
};

class Router {
 public:
  void add(Route route);
  std::optional<RouteMatch> match(const QByteArray& method, const QByteArray& rawPath) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace fakecloud
