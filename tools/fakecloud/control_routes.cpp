// The control interface (plain HTTP on loopback): tests make accounts, inject faults, expire or
// revoke tokens, steer the provider and the clock, and read the request log. Everything here
// is per account, so tests running side by side never see each other's faults.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tools/fakecloud/account_json.h"
#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/request_log.h"
#include "tools/fakecloud/route_family.h"
#include "tools/fakecloud/storage_gate.h"

namespace fakecloud {
namespace {

// 16 GiB, or 17,179,869,184 bytes. The LL suffix makes the product 64-bit; in int it would
// overflow.
constexpr qint64 kDefaultQuotaBytes = 16LL * 1024 * 1024 * 1024;

HttpResponse bad(const QString& what) {
  return HttpResponse::json(400, QJsonObject{{QStringLiteral("error"), what}});
}

HttpResponse ok(const QJsonObject& object = {}) {
  return HttpResponse::json(200, object);
}

// Without a JSON object in the request the handlers see an empty one, so each field falls back to
// its default or to that handler's own check for a missing value.
QJsonObject bodyOf(const CallPtr& call) {
  return CloudServer::jsonObjectBody(call->request()).value_or(QJsonObject{});
}

// Builds the full view of an account that both creation and the GET route return. It starts from
// userJson and inserts over it, so a key set here replaces one of the same name. Sessions come
// from the shared state, filtered by account id, and include revoked ones.
QJsonObject accountJson(CloudServer& server, const Account& account) {
  QJsonArray devices;
  for (const Device& device : account.devices) devices.append(deviceJson(device, false));
  QJsonArray sessions;
  for (const Session* session : server.state().sessionsOf(account.id)) {
    sessions.append(QJsonObject{
        {QStringLiteral("id"), session->id},
        {QStringLiteral("device_id"), session->deviceId},
        {QStringLiteral("revoked"), session->revoked},
        {QStringLiteral("access_expires_at"), session->accessExpiresAtMs},
    });
  }
  QJsonObject object = userJson(account);
  object.insert(QStringLiteral("name"), account.name);
  object.insert(QStringLiteral("client_id"), account.clientId);
  object.insert(QStringLiteral("photo_url"), photoUrl(server, account));
  // Minted anew for each call, with no extra arguments beyond the empty last one.
  object.insert(QStringLiteral("id_token"), mintIdToken(server, account, {}));
  object.insert(QStringLiteral("quota_bytes"), account.quotaBytes);
  object.insert(QStringLiteral("provider_mode"), account.providerMode);
  object.insert(QStringLiteral("clock_offset_ms"), account.clockOffsetMs);
  object.insert(QStringLiteral("deleted"), account.deleted);
  object.insert(QStringLiteral("devices"), devices);
  object.insert(QStringLiteral("sessions"), sessions);
  return object;
}

// Runs the handler with the account named in the path, or answers 404.
RouteHandler withAccount(std::function<void(const CallPtr&, Account&)> handler) {
  // The handler is captured by value because the parameter is gone by the time the router calls
  // the returned function.
  return [handler](const CallPtr& call) {
    Account* account = call->server->accountOf(*call);
    if (!account) {
      call->reply(HttpResponse::json(
          404, QJsonObject{{QStringLiteral("error"), QStringLiteral("no such account")}}));
      return;
    }
    // The reference comes from a non-null pointer, so wrapped handlers need no check of their own.
    handler(call, *account);
  };
}

// Fills a device from control JSON. Each default covers a missing field and also one of the wrong
// type, so a numeric "name" gives "Phone". Only the id is validated, and a bad one yields nullopt.
std::optional<Device> readControlDevice(const QJsonObject& object, qint64 now) {
  Device device;
  // The random fallback is 16 bytes, hence 32 hex characters, the length the caller's error
  // message asks for.
  device.id = object.value(QStringLiteral("id")).toString(CloudState::randomHex(16));
  device.appId = object.value(QStringLiteral("app_id")).toString(QStringLiteral("tessaran"));
  device.platform = object.value(QStringLiteral("platform")).toString(QStringLiteral("ios"));
  device.name = object.value(QStringLiteral("name")).toString(QStringLiteral("Phone"));
  device.appVersion = object.value(QStringLiteral("app_version")).toString(QStringLiteral("1.0.0"));
  device.createdAtMs = object.value(QStringLiteral("created_at_ms")).toInteger(now);
  device.lastSeenAtMs = object.value(QStringLiteral("last_seen_at_ms")).toInteger(now);
  if (!isDeviceId(device.id)) return std::nullopt;
  return device;
}

void createAccount(const CallPtr& call) {
  CloudServer& server = *call->server;
  const QJsonObject body = bodyOf(call);
  Account& account = server.state().createAccount();
  // A missing email and a null one mean different things. Missing gives an undefined value, which
  // isn't null, so toString falls back to the default built from the account id; an explicit null
  // makes an account without an email. The name below works the same way.
  const QJsonValue email = body.value(QStringLiteral("email"));
  account.email =
      email.isNull() ? QString() : email.toString(account.id + QStringLiteral("@example.test"));
  const QJsonValue name = body.value(QStringLiteral("name"));
  account.name = name.isNull() ? QString() : name.toString(QStringLiteral("Test User"));
  account.hasPhoto = body.value(QStringLiteral("photo")).toBool(true);
  account.quotaBytes = body.value(QStringLiteral("quota_bytes")).toInteger(kDefaultQuotaBytes);
  account.accessTtlSeconds = body.value(QStringLiteral("access_ttl_s")).toInt(3600);
  // Read once, so devices that give no times of their own share the same instant.
  const qint64 now = server.state().nowMs(&account);
  for (const QJsonValue& value : body.value(QStringLiteral("devices")).toArray()) {
    std::optional<Device> device = readControlDevice(value.toObject(), now);
    if (!device) {
      call->reply(bad(QStringLiteral("device id must be 32 lower-case hex characters")));
      return;
    }
    account.devices.append(*device);
  }
  call->reply(ok(accountJson(server, account)));
}

// Turns a control request into a Fault, or returns nullopt with the reason in error. The forced
// body comes from the first of "message", "s3_code", "json" and "body" that is present, and the
// others are then ignored. Sizes, member edits and headers are read in addition to it.
std::optional<Fault> readFault(const QJsonObject& body, QString* error) {
  Fault fault;
  fault.id = QStringLiteral("f") + CloudState::randomHex(4);
  fault.route = body.value(QStringLiteral("route")).toString();
  if (fault.route.isEmpty()) {
    *error = QStringLiteral("route is required, as \"METHOD /pattern\" or \"*\"");
    return std::nullopt;
  }
  // A missing action means "answer"; an unknown word is refused instead of being taken for the
  // default.
  const QString action = body.value(QStringLiteral("action")).toString(QStringLiteral("answer"));
  if (action == QLatin1String("answer")) {
    fault.action = Fault::Action::Answer;
  } else if (action == QLatin1String("stall")) {
    fault.action = Fault::Action::Stall;
  } else if (action == QLatin1String("stall_body")) {
    fault.action = Fault::Action::StallBody;
  } else if (action == QLatin1String("drop")) {
    fault.action = Fault::Action::Drop;
  } else {
    *error = QStringLiteral("action is one of answer, stall, stall_body, drop");
    return std::nullopt;
  }
  // Without these fields the fault is set for one matching request, with nothing skipped and no
  // delay.
  fault.remaining = body.value(QStringLiteral("count")).toInt(1);
  fault.skip = body.value(QStringLiteral("skip")).toInt(0);
  fault.delayMs = body.value(QStringLiteral("delay_ms")).toInt(0);
  // Status stays unset unless named, because replacesAnswer treats any set status as a
  // replacement. That lets a fault carry only a delay or member edits.
  if (body.contains(QStringLiteral("status"))) {
    fault.status = body.value(QStringLiteral("status")).toInt();
  }
  if (body.contains(QStringLiteral("message"))) {
    QJsonObject shaped = body.value(QStringLiteral("details")).toObject();
    const int status = fault.status.value_or(400);
    // Inserted after "details" were copied, so "error" and "message" win over members of the same
    // name. With only a message given, the status is 400 and the category is errorCategory(400).
    shaped.insert(QStringLiteral("error"),
                  body.value(QStringLiteral("error")).toString(errorCategory(status)));
    shaped.insert(QStringLiteral("message"), body.value(QStringLiteral("message")));
    // Writes the default back, so the status sent agrees with the category in the body.
    fault.status = status;
    fault.body = QJsonDocument(shaped).toJson(QJsonDocument::Compact);
  } else if (body.contains(QStringLiteral("s3_code"))) {
    // The object store's own error shape ("BadDigest", "SlowDown" ...).
    fault.status = fault.status.value_or(400);
    fault.body =
        StorageGate::s3Error(*fault.status, body.value(QStringLiteral("s3_code")).toString(),
                             QStringLiteral("injected fault"))
            .body;
    // Only the body of s3Error is kept, so its content type has to be supplied again here.
    fault.headers.append({QByteArray("content-type"), QByteArray("application/xml")});
  } else if (body.contains(QStringLiteral("json"))) {
    // Borrows the response builder just to serialise the value. The 200 isn't copied, so the
    // fault's status stays as it was given or unset.
    fault.body = HttpResponse::json(200, body.value(QStringLiteral("json"))).body;
  } else if (body.contains(QStringLiteral("body"))) {
    fault.body = body.value(QStringLiteral("body")).toString().toUtf8();
  }
  // -1 leaves the size replacement off; 0 already counts as one and asks for an empty body.
  fault.bodyBytes = body.value(QStringLiteral("body_bytes")).toInteger(-1);
  // Anything but an object reads as an empty one, which leaves no members to write over.
  fault.set = body.value(QStringLiteral("set")).toObject();
  for (const QJsonValue& name : body.value(QStringLiteral("remove")).toArray()) {
    fault.remove.append(name.toString());
  }
  const QJsonObject headers = body.value(QStringLiteral("headers")).toObject();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    // Names are lowered so that they have one spelling however the test wrote them. A value that
    // isn't a string becomes empty, so numbers must be quoted.
    fault.headers.append({it.key().toLower().toLatin1(), it.value().toString().toUtf8()});
  }
  if (body.contains(QStringLiteral("retry_after"))) {
    const QJsonValue retry = body.value(QStringLiteral("retry_after"));
    // A string goes out as written, which allows the date form of the header; a number is printed
    // in decimal, so 5 becomes "5".
    fault.headers.append({"retry-after", retry.isString() ? retry.toString().toUtf8()
                                                          : QByteArray::number(retry.toInteger())});
  }
  return fault;
}

void addFault(const CallPtr& call, Account& account) {
  QString error;
  std::optional<Fault> fault = readFault(bodyOf(call), &error);
  if (!fault) {
    call->reply(bad(error));
    return;
  }
  // Appended after the account's earlier faults, and only once the whole request has been read
  // without error.
  account.faults.append(*fault);
  call->reply(ok({{QStringLiteral("id"), fault->id}}));
}

// Applies change to the session named in the body, or to every session of the account.
void forSessions(const CallPtr& call, Account& account,
                 const std::function<void(Session&)>& change) {
  // An absent or empty "session" selects all of them. An id that isn't among this account's
  // sessions changes nothing and still gets a 200, with a count of 0.
  const QString only = bodyOf(call).value(QStringLiteral("session")).toString();
  int changed = 0;
  for (Session* session : call->server->state().sessionsOf(account.id)) {
    if (!only.isEmpty() && session->id != only) continue;
    change(*session);
    // Counts the sessions visited, including those that were already expired or revoked.
    ++changed;
  }
  call->reply(ok({{QStringLiteral("sessions"), changed}}));
}

// Registers the control routes on the server's control router. Routes with {account} in their path
// go through withAccount, which does the lookup and the 404, so their handlers hold only the
// route's own work.
void install(CloudServer& server) {
  Router& control = server.control();
  control.add({"GET", QStringLiteral("/control/info"), false, {}, [](const CallPtr& call) {
                 const CloudServer& s = *call->server;
                 // Read from the server on each request and not at install time, so the answer
                 // gives the addresses as they are when asked.
                 call->reply(ok({
                     {QStringLiteral("api"), s.apiUrl()},
                     {QStringLiteral("control"), s.controlUrl()},
                     {QStringLiteral("redirect_target"), s.redirectTargetUrl()},
                     {QStringLiteral("storage"),
                      QJsonObject{{QStringLiteral("endpoint"), s.storage().endpoint.toString()},
                                  {QStringLiteral("bucket"), s.storage().bucket},
                                  {QStringLiteral("region"), s.storage().region}}},
                 }));
               }});
  // Not wrapped in withAccount, since there is no account to look up yet.
  control.add({"POST", QStringLiteral("/control/accounts"), false, {}, createAccount});
  control.add({"GET",
               QStringLiteral("/control/accounts/{account}"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 call->reply(ok(accountJson(*call->server, account)));
               })});
  control.add({"POST",
               QStringLiteral("/control/accounts/{account}/faults"),
               false,
               {},
               withAccount(addFault)});
  control.add({"DELETE",
               QStringLiteral("/control/accounts/{account}/faults"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 // Clears all faults of this account at once; the id handed out by addFault isn't
                 // used here.
                 account.faults.clear();
                 call->reply(ok());
               })});
  control.add({"POST",
               QStringLiteral("/control/accounts/{account}/expire"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 const qint64 now = call->server->state().nowMs(&account);
                 // Uses the account's own clock, the same one rotate used to set the expiry. One
                 // millisecond back puts it in the past: at 5000 it becomes 4999. The refresh
                 // token is left alone, so a later rotate gives the session a fresh expiry.
                 forSessions(call, account, [now](Session& s) { s.accessExpiresAtMs = now - 1; });
               })});
  control.add({"POST",
               QStringLiteral("/control/accounts/{account}/revoke"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 // Only sets the flag. The sessions stay stored and listed, and no control route
                 // sets it back.
                 forSessions(call, account, [](Session& s) { s.revoked = true; });
               })});
  control.add({"POST",
               QStringLiteral("/control/accounts/{account}/provider"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 const QString mode = bodyOf(call).value(QStringLiteral("mode")).toString();
                 // Checked before storing, so a missing or misspelt mode gets a 400 and leaves the
                 // old one in place.
                 if (mode != QLatin1String("ok") && mode != QLatin1String("cancel") &&
                     mode != QLatin1String("not_configured")) {
                   call->reply(bad(QStringLiteral("mode is one of ok, cancel, not_configured")));
                   return;
                 }
                 account.providerMode = mode;
                 call->reply(ok());
               })});
  control.add({"POST",
               QStringLiteral("/control/accounts/{account}/clock"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 // Sets the offset, it doesn't add to it, so a body without "offset_ms" returns
                 // the account to real time. Stored expiry times don't move: a token issued at
                 // 1,000 with a lifetime of 3600 s expires at 3,601,000, and an offset of
                 // 3,600,000 brings the clock to that point at once.
                 account.clockOffsetMs =
                     bodyOf(call).value(QStringLiteral("offset_ms")).toInteger();
                 call->reply(ok());
               })});
  control.add({"GET",
               QStringLiteral("/control/accounts/{account}/log"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 QJsonArray entries;
                 // Entries go out in stored order, and reading them doesn't remove them.
                 for (const LogEntry& entry : account.log) entries.append(logEntryJson(entry));
                 call->reply(ok({{QStringLiteral("requests"), entries}}));
               })});
  control.add({"DELETE",
               QStringLiteral("/control/accounts/{account}/log"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 // Lets a test drop earlier requests, so that the next read shows just those that
                 // follow.
                 account.log.clear();
                 call->reply(ok());
               })});
  // The redirect target's record of requests whose path begins with "/<account id>/".
  control.add({"GET",
               QStringLiteral("/control/accounts/{account}/redirects"),
               false,
               {},
               withAccount([](const CallPtr& call, Account& account) {
                 QJsonArray hits;
                 // The closing slash stops an id from matching a longer one that begins with it:
                 // "/u1ab/" doesn't match "/u1abc/x".
                 const QString prefix = QLatin1Char('/') + account.id + QLatin1Char('/');
                 // The hits are kept for the whole server, so the prefix is what separates one
                 // account's from another's.
                 for (const RedirectHit& hit : call->server->redirectHits()) {
                   if (!hit.path.startsWith(prefix)) continue;
                   hits.append(QJsonObject{
                       {QStringLiteral("method"), hit.method},
                       {QStringLiteral("path"), hit.path},
                       {QStringLiteral("authorization"), hit.authorization},
                       {QStringLiteral("amz_headers"), QJsonArray::fromStringList(hit.amzHeaders)},
                   });
                 }
                 call->reply(ok({{QStringLiteral("requests"), hits}}));
               })});
  control.add({"GET", QStringLiteral("/control/log"), false, {}, [](const CallPtr& call) {
                 QJsonArray entries;
                 // This list belongs to the process and not to an account, so tests running side
                 // by side share it.
                 for (const LogEntry& entry : call->server->state().unownedLog()) {
                   entries.append(logEntryJson(entry));
                 }
                 call->reply(ok({{QStringLiteral("requests"), entries}}));
               }});
}

}  // namespace
}  // namespace fakecloud

// Stands outside the namespaces, hence the qualified name. install is in an unnamed namespace but
// can still be named this way within the same source file.
FAKECLOUD_ROUTE_FAMILY(control, fakecloud::install)
