/*
 * Runs the fake cloud's listeners and takes each API request from routing to its logged answer. A
 * request is matched, authorized, checked for a known app, given the account's injected faults and
 * then handled; replies come back through finish(), which edits, logs and sends them. Control
 * requests share the call type and finish() but skip authorization, faults and the log. State,
 * routers and logs belong to one server object, and start() must succeed before the URLs are asked
 * for.
 */
#include "tools/fakecloud/cloud_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <vector>

#include "tools/fakecloud/request_log.h"
#include "tools/fakecloud/route_family.h"
#include "tools/fakecloud/storage_gate.h"

namespace fakecloud {

namespace {
constexpr qsizetype kMaxLogEntries = 5000;

// A local static is built on first use, so a family that registers during static initialisation
// finds the list ready, whatever the order of the source files.
std::vector<std::pair<const char*, RouteFamilyInstaller>>& families() {
  static std::vector<std::pair<const char*, RouteFamilyInstaller>> list;
  return list;
}

// An explicit body wins over a filler of bodyBytes, and that over the standard error answer.
// Status 503 alone gives the "injected_fault" error; with bodyBytes 0 it gives an empty body,
// since 0 counts as a chosen size.
HttpResponse faultAnswer(const Fault& fault) {
  HttpResponse response;
  response.status = fault.status.value_or(200);
  if (fault.body) {
    response.body = *fault.body;
  } else if (fault.bodyBytes >= 0) {
    response.body = QByteArray(fault.bodyBytes, '\x5a');
  } else if (response.status >= 400) {
    response = HttpResponse::error(response.status, QStringLiteral("injected_fault"));
  }
  if (response.header("content-type").isEmpty() && !response.body.isEmpty()) {
    response.setHeader("content-type", "application/json; charset=utf-8");
  }
  return response;
}

// Without edits the body stays byte for byte as the handler wrote it. With edits it is parsed and
// written anew, and a body that is not a JSON object counts as an empty one.
void patchJson(HttpResponse& response, const Fault& fault) {
  if (fault.set.isEmpty() && fault.remove.isEmpty()) return;
  QJsonObject object = QJsonDocument::fromJson(response.body).object();
  // Removal comes first, so a name in both lists ends up set.
  for (const QString& name : fault.remove) object.remove(name);
  for (auto it = fault.set.begin(); it != fault.set.end(); ++it) object.insert(it.key(), *it);
  response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
  response.setHeader("content-type", "application/json; charset=utf-8");
}
}  // namespace

bool RouteFamilies::add(const char* name, RouteFamilyInstaller installer) {
  families().emplace_back(name, installer);
  // The result carries no news; a value lets the call serve as the initialiser of a static.
  return true;
}

void RouteFamilies::installAll(CloudServer& server) {
  for (const auto& [name, installer] : families()) installer(server);
}

void Call::reply(HttpResponse response) const {
  server->finish(*this, std::move(response));
}

CloudServer::CloudServer(QObject* parent) : QObject(parent) {
  addAppPrefix(QStringLiteral("/v1/media/"), {QStringLiteral("vellora")});
  addAppPrefix(QStringLiteral("/v1/sync/"),
               {QStringLiteral("vellora"), QStringLiteral("tessaran")});
}

bool CloudServer::start(const ServerOptions& options, QString* error) {
  storage_ = options.storage;
  storageUpstream_ = options.storageUpstream;
  QFile certFile(options.certFile);
  QFile keyFile(options.keyFile);
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read the certificate or the key");
    return false;
  }
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
  const QByteArray keyPem = keyFile.readAll();
  // The PEM text is tried as an EC key first and as RSA if that yields a null key, so either kind
  // of key file works.
  QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
  if (chain.isEmpty() || key.isNull()) {
    *error = QStringLiteral("the certificate or the key does not parse");
    return false;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  // Clients are not asked for a certificate of their own.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);

  // Routes go in before any listener opens, so the first request already finds the full table.
  RouteFamilies::installAll(*this);

  apiServer_ = new HttpServer([this](const ExchangePtr& e) { dispatchApi(e); }, this);
  controlServer_ = new HttpServer([this](const ExchangePtr& e) { dispatchControl(e); }, this);
  redirectServer_ =
      new HttpServer([this](const ExchangePtr& e) { dispatchRedirectTarget(e); }, this);
  // Port 0 lets the system pick a free port, which the URL functions read back. The control
  // interface gets no TLS configuration and speaks plain HTTP.
  if (!apiServer_->listen(QHostAddress::LocalHost, 0, tls) ||
      !controlServer_->listen(QHostAddress::LocalHost, 0, std::nullopt) ||
      !redirectServer_->listen(QHostAddress::LocalHost, 0, tls)) {
    *error = QStringLiteral("cannot listen on 127.0.0.1");
    return false;
  }
  if (!options.storageUpstream.isEmpty()) {
    QSslConfiguration upstreamTls = QSslConfiguration::defaultConfiguration();
    upstreamTls.setCaCertificates(QSslCertificate::fromPath(options.caFile));
    storageGate_ = new StorageGate(*this, options.storageUpstream, upstreamTls, this);
    if (!storageGate_->listen(tls)) {
      *error = QStringLiteral("cannot listen on 127.0.0.1 for the storage gate");
      return false;
    }
    // From here clients are pointed at the gate, while storageUpstream_ keeps the address of the
    // store behind it.
    storage_.endpoint = QUrl(storageGate_->url());
    storageGate_->addCredential({storage_.accessKey, storage_.secretKey, {}, 0, false, {}});
  }
  return true;
}

QString CloudServer::apiUrl() const {
  return QStringLiteral("https://127.0.0.1:%1").arg(apiServer_->port());
}

QString CloudServer::controlUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(controlServer_->port());
}

// Another host name for the same loopback address: a redirect there leaves the API's origin.
QString CloudServer::redirectTargetUrl() const {
  return QStringLiteral("https://localhost:%1").arg(redirectServer_->port());
}

void CloudServer::addAppPrefix(const QString& prefix, const QStringList& apps) {
  appPrefixes_.append({prefix, apps});
}

std::optional<QJsonObject> CloudServer::jsonObjectBody(const HttpRequest& request) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
  // An empty body fails to parse, and an array or a bare value is no object; all of these give
  // none.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

// Returns the refusal to send, or none when the call may go on; then the account and the session
// are filled in.
std::optional<HttpResponse> CloudServer::authorize(const HttpRequest& request, Call& call) {
  const QByteArray header = request.header("authorization");
  // "Bearer " is 7 characters long, so a header of just that length holds no token.
  if (!header.startsWith("Bearer ") || header.size() <= 7) {
    return HttpResponse::error(401, QStringLiteral("missing_token"));
  }
  Session* session = state_.sessionByAccessToken(QString::fromLatin1(header.mid(7).trimmed()));
  if (!session) return HttpResponse::error(401, QStringLiteral("invalid_token"));
  Account* account = state_.account(session->accountId);
  // Set before the checks below, so that a refused call is still logged under its account and
  // session.
  call.accountId = session->accountId;
  call.sessionId = session->id;
  if (session->revoked || !account || account->deleted) {
    return HttpResponse::error(401, QStringLiteral("session_revoked"));
  }
  const qint64 now = state_.nowMs(account);
  // Expiry is measured on the account's clock, and the token is already dead at the exact
  // millisecond.
  if (now >= session->accessExpiresAtMs) {
    return HttpResponse::error(401, QStringLiteral("token_expired"));
  }
  for (Device& device : account->devices) {
    if (device.id == session->deviceId) device.lastSeenAtMs = now;
  }
  return std::nullopt;
}

std::optional<HttpResponse> CloudServer::checkApp(const HttpRequest& request) const {
  for (const auto& [prefix, apps] : appPrefixes_) {
    // A path that stops at the prefix counts too: "/v1/media" has no app segment, so the app is
    // empty and the answer is 404. For "/v1/sync/vellora/ws" the app is "vellora".
    const QString withoutSlash = prefix.chopped(1);
    if (!request.path.startsWith(prefix) && request.path != withoutSlash) continue;
    const QString app = request.path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
    if (!apps.contains(app)) return HttpResponse::error(404, QStringLiteral("app_unknown"));
  }
  return std::nullopt;
}

void CloudServer::dispatchApi(const ExchangePtr& exchange) {
  const HttpRequest& request = exchange->request();
  auto call = std::make_shared<Call>();
  call->exchange = exchange;
  call->server = this;
  const std::optional<RouteMatch> match = api_.match(request.method, request.rawPath);
  if (match) {
    call->routeName = match->route->name();
    call->params = match->params;
  }
  // Routes outside the table under /v1/ still want a token first, as the real service does.
  const bool bearer = match ? match->route->bearer : request.path.startsWith(QLatin1String("/v1/"));
  // The order decides which error a client sees: first the token, then the app, then the missing
  // route. Faults come last, so a call refused here does not use one up.
  if (bearer) {
    if (auto refused = authorize(request, *call)) {
      call->reply(*refused);
      return;
    }
  } else if (match && match->route->accountOf) {
    call->accountId = match->route->accountOf(request, state_);
  }
  if (auto unknownApp = checkApp(request)) {
    call->reply(*unknownApp);
    return;
  }
  if (!match) {
    call->reply(HttpResponse::error(404, QStringLiteral("route_not_found")));
    return;
  }
  runWithFaults(call, match->route->handler);
}

void CloudServer::runWithFaults(const CallPtr& call, const RouteHandler& handler) {
  Account* account = accountOf(*call);
  if (account) {
    // At most one fault applies to a call, the first whose route matches. One with skip 2 and
    // remaining 1 lets two calls pass, hits the third and is then removed.
    for (qsizetype i = 0; i < account->faults.size(); ++i) {
      Fault& fault = account->faults[i];
      if (fault.route != call->routeName && fault.route != QLatin1String("*")) continue;
      if (fault.skip > 0) {
        --fault.skip;
        // Stops the search, so a fault that is still skipping also holds back later ones for the
        // same route.
        break;
      }
      // Copied before the removal below, which would leave the reference dangling.
      call->fault = fault;
      // A count that is not positive to begin with is left alone, so such a fault stays in the
      // list.
      if (fault.remaining > 0 && --fault.remaining == 0) account->faults.removeAt(i);
      break;
    }
  }
  // Captures the call and the handler by value, because with a delay it runs after this function
  // has returned.
  auto proceed = [this, call, handler] {
    // The client may have left during the delay; then the handler does not run and nothing is
    // logged.
    if (!call->exchange->connectionOpen()) return;
    if (call->fault) {
      switch (call->fault->action) {
        case Fault::Action::Drop:
          // No answer goes out, so the call is logged with status 0 here instead of by finish().
          log(*call, 0);
          call->exchange->drop();
          return;
        case Fault::Action::Stall:
          log(*call, 0);
          call->exchange->stall();
          return;
        default:
          break;
      }
      if (call->fault->replacesAnswer()) {
        call->reply(faultAnswer(*call->fault));
        return;
      }
    }
    handler(call);
  };
  if (call->fault && call->fault->delayMs > 0) {
    QTimer::singleShot(call->fault->delayMs, this, proceed);
  } else {
    proceed();
  }
}

void CloudServer::finish(const Call& call, HttpResponse response) {
  // Only the first answer counts; a later one is neither logged nor sent.
  if (call.exchange->answered()) return;
  const bool stallBody = call.fault && call.fault->action == Fault::Action::StallBody;
  if (call.fault) {
    // An answer made by faultAnswer() already is what the fault asks for, so it is not patched,
    // but the fault's headers are added to both kinds.
    if (!call.fault->replacesAnswer()) patchJson(response, *call.fault);
    for (const auto& [name, value] : call.fault->headers) response.setHeader(name, value);
  }
  if (!call.control) log(call, response.status);
  if (stallBody) {
    call.exchange->respondThenStall(response);
  } else {
    call.exchange->respond(response);
  }
}

void CloudServer::log(const Call& call, int status) {
  const HttpRequest& request = call.request();
  LogEntry entry;
  entry.method = QString::fromLatin1(request.method);
  entry.path = request.path;
  entry.rawPath = QString::fromLatin1(request.rawPath);
  entry.query = maskedQuery(request.query);
  entry.route = call.routeName;
  entry.status = status;
  entry.tokenId = call.sessionId;
  entry.headers = maskedHeaders(request.headers);
  // Storage bodies are logged by size only, such as "<1024 bytes>"; other bodies pass through
  // masking.
  entry.body = call.storage && !request.body.isEmpty()
                   ? QStringLiteral("<%1 bytes>").arg(request.body.size())
                   : maskedBody(request.body, request.header("content-type"));
  Account* account = accountOf(call);
  entry.atMs = state_.nowMs(account);
  // Calls that belong to no known account go to a shared log. Either log drops its oldest entry
  // once it holds kMaxLogEntries.
  QList<LogEntry>& log = account ? account->log : state_.unownedLog();
  if (log.size() >= kMaxLogEntries) log.removeFirst();
  log.append(entry);
}

void CloudServer::dispatchControl(const ExchangePtr& exchange) {
  const HttpRequest& request = exchange->request();
  auto call = std::make_shared<Call>();
  call->exchange = exchange;
  call->server = this;
  call->control = true;
  const std::optional<RouteMatch> match = control_.match(request.method, request.rawPath);
  if (!match) {
    call->reply(HttpResponse::json(
        404, QJsonObject{{QStringLiteral("error"), QStringLiteral("no such control route")}}));
    return;
  }
  call->routeName = match->route->name();
  call->params = match->params;
  // Control routes name their account in the path; without that parameter the id is empty.
  call->accountId = match->params.value(QStringLiteral("account"));
  match->route->handler(call);
}

void CloudServer::dispatchRedirectTarget(const ExchangePtr& exchange) {
  const HttpRequest& request = exchange->request();
  RedirectHit hit;
  hit.method = QString::fromLatin1(request.method);
  hit.path = request.path;
  // Records only whether the header was present, not its value.
  hit.authorization = request.headers.contains("authorization");
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
    if (it.key().startsWith("x-amz-")) hit.amzHeaders.append(QString::fromLatin1(it.key()));
  }
  if (redirectHits_.size() >= kMaxLogEntries) redirectHits_.removeFirst();
  redirectHits_.append(hit);
  exchange->respond(HttpResponse::json(200, QJsonObject{}));
}

}  // namespace fakecloud
