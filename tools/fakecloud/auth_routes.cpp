// Sign-in with a provider's identity token, refresh with rotating refresh tokens, sign-out.
#include <QJsonObject>

#include "tools/fakecloud/account_json.h"
#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/id_token.h"
#include "tools/fakecloud/route_family.h"

namespace fakecloud {
namespace {

const QStringList kKnownApps = {QStringLiteral("vellora"), QStringLiteral("tessaran")};

// Reads the session as it stands, so a refresh must rotate the tokens before calling this.
QJsonObject tokenAnswer(const Session& session, const Account& account) {
  return {
      {QStringLiteral("access_token"), session.accessToken},
      {QStringLiteral("refresh_token"), session.refreshToken},
      {QStringLiteral("expires_in"), account.accessTtlSeconds},
  };
}

// Only peeks at the token, without checking its signature, to learn whose faults and log the call
// belongs to. Nothing is granted on this basis: signInWithGoogle() verifies the token itself.
QString accountOfIdToken(const HttpRequest& request, CloudState&) {
  const auto body = CloudServer::jsonObjectBody(request);
  if (!body) return {};
  const auto claims = peekIdToken(body->value(QStringLiteral("id_token")).toString());
  return claims ? claims->value(QStringLiteral("sub")).toString() : QString();
}

QString accountOfRefreshToken(const HttpRequest& request, CloudState& state) {
  const auto body = CloudServer::jsonObjectBody(request);
  if (!body) return {};
  const QString token = body->value(QStringLiteral("refresh_token")).toString();
  Session* session = state.sessionByRefreshToken(token);
  // Rotated tokens are looked up too, so a call that reuses an old one still meets its account's
  // faults and lands in its log.
  if (!session) session = state.sessionByRotatedRefreshToken(token);
  return session ? session->accountId : QString();
}

// The device description a sign-in carries, or none when a member is missing or mistyped.
std::optional<Device> readDevice(const QJsonValue& value) {
  // A missing "device" member arrives here as an undefined value and is refused as well.
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  Device device;
  const QJsonValue id = object.value(QStringLiteral("id"));
  const QJsonValue appId = object.value(QStringLiteral("app_id"));
  const QJsonValue platform = object.value(QStringLiteral("platform"));
  const QJsonValue name = object.value(QStringLiteral("name"));
  const QJsonValue version = object.value(QStringLiteral("app_version"));
  // Every member must be a non-empty string; a number or an empty name refuses the whole device.
  for (const QJsonValue& member : {id, appId, platform, name, version}) {
    if (!member.isString() || member.toString().isEmpty()) return std::nullopt;
  }
  if (!isDeviceId(id.toString())) return std::nullopt;
  device.id = id.toString();
  device.appId = appId.toString();
  device.platform = platform.toString();
  device.name = name.toString();
  device.appVersion = version.toString();
  return device;
}

void signInWithGoogle(const CallPtr& call) {
  CloudServer& server = *call->server;
  const auto body = CloudServer::jsonObjectBody(call->request());
  if (!body || !body->value(QStringLiteral("id_token")).isString()) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    return;
  }
  const auto claims = verifyIdToken(body->value(QStringLiteral("id_token")).toString(),
                                    server.state().idTokenKey());
  Account* account =
      claims ? server.state().account(claims->value(QStringLiteral("sub")).toString()) : nullptr;
  // A bad signature, an unknown subject, a foreign issuer and a wrong audience share one answer.
  // The tests for null come first, since the later ones use both values.
  if (!claims || !account || claims->value(QStringLiteral("iss")).toString() != server.apiUrl() ||
      claims->value(QStringLiteral("aud")).toString() != account->clientId) {
    call->reply(HttpResponse::error(401, QStringLiteral("invalid_id_token")));
    return;
  }
  const qint64 now = server.state().nowMs(account);
  // exp is in seconds and the account's clock in milliseconds. A token with exp 4600 is refused
  // from 4600000 ms on, that instant included.
  if (claims->value(QStringLiteral("exp")).toInteger() * 1000 <= now) {
    call->reply(HttpResponse::error(401, QStringLiteral("id_token_expired")));
    return;
  }
  std::optional<Device> device = readDevice(body->value(QStringLiteral("device")));
  if (!device) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_device")));
    return;
  }
  if (!kKnownApps.contains(device->appId)) {
    call->reply(HttpResponse::error(404, QStringLiteral("app_unknown")));
    return;
  }
  // This comes after every check, so a refused sign-in leaves a deleted account deleted.
  if (account->deleted) {
    // Signing in after a deletion opens the account afresh.
    account->deleted = false;
    account->devices.clear();
    account->families.clear();
  }
  // A device signing in again ends its earlier session.
  server.state().revokeDeviceSessions(account->id, device->id);
  device->createdAtMs = now;
  device->lastSeenAtMs = now;
  bool known = false;
  for (Device& existing : account->devices) {
    if (existing.id != device->id) continue;
    // A known device keeps its first sign-in time while its name, version and the rest are
    // replaced, so the list holds one entry per id. With createdAtMs 1000 and a sign-in at 9000,
    // the entry ends with created 1000 and last seen 9000.
    device->createdAtMs = existing.createdAtMs;
    existing = *device;
    known = true;
  }
  if (!known) account->devices.append(*device);
  Session& session = server.state().createSession(*account, device->id);
  // There was no session when the call arrived; setting it here lets the log entry name the new
  // one.
  call->sessionId = session.id;
  QJsonObject answer = tokenAnswer(session, *account);
  answer.insert(QStringLiteral("user"), userJson(*account));
  call->reply(HttpResponse::json(200, answer));
}

// The token is looked up first among the current refresh tokens, then among the rotated ones. This
// order lets a client tell a reused token from one that was never known.
void refresh(const CallPtr& call) {
  CloudState& state = call->server->state();
  const auto body = CloudServer::jsonObjectBody(call->request());
  if (!body || !body->value(QStringLiteral("refresh_token")).isString()) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    return;
  }
  const QString token = body->value(QStringLiteral("refresh_token")).toString();
  if (Session* session = state.sessionByRefreshToken(token)) {
    call->sessionId = session->id;
    Account* account = state.account(session->accountId);
    // Checked before rotating, so a dead session gets no new tokens.
    if (session->revoked || !account || account->deleted) {
      call->reply(HttpResponse::error(401, QStringLiteral("session_revoked")));
      return;
    }
    // After this the token just sent is no longer the session's current one, and the answer must
    // carry the new pair.
    state.rotate(*session, *account);
    call->reply(HttpResponse::json(200, tokenAnswer(*session, *account)));
    return;
  }
  if (Session* session = state.sessionByRotatedRefreshToken(token)) {
    call->sessionId = session->id;
    call->reply(HttpResponse::error(401, QStringLiteral("refresh_token_reused")));
    return;
  }
  call->reply(HttpResponse::error(401, QStringLiteral("invalid_refresh_token")));
}

// Runs only after authorize() has accepted the session, so both lookups find something. The device
// leaves the account's list along with the session.
void logout(const CallPtr& call) {
  CloudState& state = call->server->state();
  Session* session = state.session(call->sessionId);
  Account* account = call->server->accountOf(*call);
  session->revoked = true;
  account->devices.removeIf([&](const Device& device) { return device.id == session->deviceId; });
  call->reply(HttpResponse::empty(204));
}

// Sign-in and refresh carry their proof in the body, so they ask for no bearer token and name a
// function that finds the account instead. Logout acts on the session of its access token.
void install(CloudServer& server) {
  server.api().add(
      {"POST", QStringLiteral("/v1/auth/google"), false, accountOfIdToken, signInWithGoogle});
  server.api().add(
      {"POST", QStringLiteral("/v1/auth/refresh"), false, accountOfRefreshToken, refresh});
  server.api().add({"POST", QStringLiteral("/v1/auth/logout"), true, {}, logout});
}

}  // namespace
}  // namespace fakecloud

FAKECLOUD_ROUTE_FAMILY(auth, fakecloud::install)
