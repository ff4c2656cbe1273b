// The signed-in account: its devices, signing one out, deleting the account.
#include <QJsonArray>
#include <QJsonObject>

#include "tools/fakecloud/account_json.h"
#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/route_family.h"

namespace fakecloud {
namespace {

// The route needs a bearer token, so authorize() has already found a live session and account;
// that is why neither pointer is tested here.
void listDevices(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const Session* session = call->server->state().session(call->sessionId);
  QJsonArray devices;
  for (const Device& device : account->devices) {
    // The device that the calling session belongs to is the one marked current.
    devices.append(deviceJson(device, device.id == session->deviceId));
  }
  call->reply(HttpResponse::json(200, QJsonObject{{QStringLiteral("devices"), devices}}));
}

void revokeDevice(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const QString id = call->param(QStringLiteral("id"));
  // A malformed id is answered 400 before the lookup, which keeps it apart from a well-formed but
  // unknown one, answered 404.
  if (!isDeviceId(id)) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_device_id")));
    return;
  }
  const qsizetype removed =
      account->devices.removeIf([&](const Device& device) { return device.id == id; });
  if (removed == 0) {
    call->reply(HttpResponse::error(404, QStringLiteral("device_not_found")));
    return;
  }
  // Removing the list entry alone would leave the device's tokens working. The caller's own device
  // is not excluded.
  call->server->state().revokeDeviceSessions(account->id, id);
  call->reply(HttpResponse::empty(204));
}

void deleteAccount(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const auto body = CloudServer::jsonObjectBody(call->request());
  if (!body || !body->value(QStringLiteral("confirm")).isString()) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    return;
  }
  // The caller must repeat the email, or the account id when there is no email. The comparison is
  // exact, including case.
  const QString expected = account->email.isEmpty() ? account->id : account->email;
  if (body->value(QStringLiteral("confirm")).toString() != expected) {
    call->reply(HttpResponse::error(400, QStringLiteral("confirmation_mismatch")));
    return;
  }
  // The account is marked, not removed, so its log stays reachable and a later sign-in can reopen
  // it. The device list also stays until then.
  account->deleted = true;
  for (Session* session : call->server->state().sessionsOf(account->id)) session->revoked = true;
  account->families.clear();
  call->reply(HttpResponse::json(
      202,
      QJsonObject{{QStringLiteral("job_id"), QStringLiteral("job_") + CloudState::randomHex(8)}}));
}

// The third member asks for a bearer token. The empty fourth would name the account of a route
// without one; here authorize() does that.
void install(CloudServer& server) {
  server.api().add({"GET", QStringLiteral("/v1/me/devices"), true, {}, listDevices});
  server.api().add({"DELETE", QStringLiteral("/v1/me/devices/{id}"), true, {}, revokeDevice});
  server.api().add({"DELETE", QStringLiteral("/v1/me"), true, {}, deleteAccount});
}

}  // namespace
}  // namespace fakecloud

FAKECLOUD_ROUTE_FAMILY(account, fakecloud::install)
