// The sync routes: push, pull and snapshot under /v1/sync/{app} ("vellora", "tessaran"; the
// server checks the key before these run), the realtime socket /v1/sync/vellora/ws, and their
// control routes (history floor, sockets, raw frames, media notices).
#include <QJsonArray>
#include <QJsonObject>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/route_family.h"
#include "tools/fakecloud/sync_log.h"
#include "tools/fakecloud/sync_sockets.h"

namespace fakecloud {
namespace {

constexpr qint64 kSyncDefaultLimit = 500;
constexpr qint64 kSyncMaxLimit = 1000;

// A query member that must be a whole number from min up; none when absent or malformed.
std::optional<qint64> syncQueryInteger(const HttpRequest& request, const QString& name,
                                       qint64 min) {
  if (!request.query.hasQueryItem(name)) return std::nullopt;
  bool ok = false;
  // Empty text, fractions and numbers too large for 64 bits all clear ok and count as malformed.
  const qint64 value = request.query.queryItemValue(name).toLongLong(&ok);
  if (!ok || value < min) return std::nullopt;
  return value;
}

// "limit": absent gives the default, above the maximum the maximum; none when malformed.
std::optional<qint64> syncLimit(const HttpRequest& request) {
  if (!request.query.hasQueryItem(QStringLiteral("limit"))) return kSyncDefaultLimit;
  // The minimum of 1 makes "0" malformed. A limit of 5000 is not an error: it is cut to 1000
  // below.
  const std::optional<qint64> limit = syncQueryInteger(request, QStringLiteral("limit"), 1);
  if (!limit) return std::nullopt;
  return std::min(*limit, kSyncMaxLimit);
}

HttpResponse syncInvalidQuery(const QString& member) {
  return HttpResponse::error(400, QStringLiteral("invalid_request"),
                             {{QStringLiteral("field"), member}});
}

// Answers a push and then tells the account's sockets about it. The call must already belong to an
// account and a session; the session supplies the device id stored with each record.
void push(const CallPtr& call, SyncSocketHub* hub) {
  CloudServer& server = *call->server;
  Account* account = server.accountOf(*call);
  const QString app = call->param(QStringLiteral("app"));
  const Session* session = server.state().session(call->sessionId);
  const std::optional<QJsonObject> body = CloudServer::jsonObjectBody(call->request());
  if (!body) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    return;
  }
  // Read once, so the server_time in the answer is the same clock the stamps were checked against.
  const qint64 now = server.state().nowMs(account);
  SyncLog& log = syncLogOf(*account, app);
  SyncLog::PushOutcome outcome = log.push(*body, session->deviceId, now);
  if (outcome.refusal) {
    call->reply(HttpResponse::error(outcome.refusal->status, outcome.refusal->message,
                                    outcome.refusal->details));
    return;
  }
  // Added here and not in the log, so a replayed answer carries the present time rather than that
  // of the first push.
  outcome.answer.insert(QStringLiteral("server_time"), now);
  call->reply(HttpResponse::json(200, outcome.answer));
  // The socket speaks for the "vellora" history only: its sequence numbers are that cursor's.
  if (outcome.accepted > 0 && app == QLatin1String("vellora")) {
    // The accepted count is 0 for a replay and for a batch whose records were all rejected, so
    // neither is announced. The reply has been given by now, and the pusher's device id goes along
    // with the new end of the history.
    hub->announce(account->id, QStringLiteral("changed"), log.lastSeq, session->deviceId);
  }
}

// Pages through the history in sequence order. A client repeats the call with next_cursor as since
// until has_more is false.
void pull(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const HttpRequest& request = call->request();
  const std::optional<qint64> since = syncQueryInteger(request, QStringLiteral("since"), 0);
  const std::optional<qint64> limit = syncLimit(request);
  if (!since || !limit) {
    // When both members are bad, since is the one named. It has no default, so leaving it out is
    // an error, unlike limit.
    call->reply(syncInvalidQuery(since ? QStringLiteral("limit") : QStringLiteral("since")));
    return;
  }
  const SyncLog& log = syncLogOf(*account, call->param(QStringLiteral("app")));
  // A cursor equal to the floor is still good: with floor 4, records up to 4 are gone and such a
  // client needs 5 onward.
  if (*since < log.floor) {
    call->reply(HttpResponse::error(410, QStringLiteral("cursor_expired"),
                                    {{QStringLiteral("floor"), log.floor}}));
    return;
  }
  QJsonArray changes;
  // Stands only if the page stays empty; otherwise each appended record moves the cursor to its
  // own number.
  qint64 nextCursor = log.lastSeq;
  bool hasMore = false;
  for (const SyncRecord& record : log.history) {
    if (record.seq <= *since) continue;
    // Tested before appending, so has_more is set only when another record really exists. With
    // records 5, 6 and 7, since 4 and limit 2, the page holds 5 and 6, next_cursor is 6 and
    // has_more is true; the next call returns 7 and false.
    if (changes.size() >= *limit) {
      hasMore = true;
      break;
    }
    changes.append(record.pulledJson());
    nextCursor = record.seq;
  }
  // An empty page names where the history ends, also to a cursor beyond it (the service
  // lost records that device had).
  call->reply(
      HttpResponse::json(200, QJsonObject{
                                  {QStringLiteral("changes"), changes},
                                  {QStringLiteral("next_cursor"), nextCursor},
                                  {QStringLiteral("has_more"), hasMore},
                                  {QStringLiteral("max_schema_version"), log.maxSchemaVersion},
                              }));
}

// Pages through the latest version of each record in key order, tombstones included. A push may
// land between two pages, so a client should keep the cursor of its first page: a pull from there
// also returns what was stored meanwhile.
void snapshot(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const HttpRequest& request = call->request();
  const std::optional<qint64> limit = syncLimit(request);
  if (!limit) {
    call->reply(syncInvalidQuery(QStringLiteral("limit")));
    return;
  }
  const SyncLog& log = syncLogOf(*account, call->param(QStringLiteral("app")));
  // Decoded fully because keys contain a colon, which a client may send as %3A.
  const QString after = request.query.queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded);
  // Finds the first key strictly after the given one, so the last record of the previous page is
  // not sent again, and a key that is not in the map still marks a place. Without the member,
  // paging starts at the first record.
  auto it = request.query.hasQueryItem(QStringLiteral("after")) ? log.current.upper_bound(after)
                                                                : log.current.begin();
  QJsonArray state;
  QString lastKey;
  for (; it != log.current.end() && state.size() < *limit; ++it) {
    state.append(it->second.changeJson());
    lastKey = it->first;
  }
  // The loop stops at the limit or at the end; an iterator short of the end means records remain.
  // A last page that is exactly full therefore reports false and a null next_after.
  const bool hasMore = it != log.current.end();
  call->reply(HttpResponse::json(
      200, QJsonObject{
               {QStringLiteral("state"), state},
               {QStringLiteral("next_after"), hasMore ? QJsonValue(lastKey) : QJsonValue()},
               {QStringLiteral("has_more"), hasMore},
               {QStringLiteral("cursor"), log.lastSeq},
               {QStringLiteral("max_schema_version"), log.maxSchemaVersion},
           }));
}

HttpResponse syncControlAnswer(int status, const QJsonObject& object) {
  return HttpResponse::json(status, object);
}

HttpResponse syncControlError(int status, const QString& what) {
  return syncControlAnswer(status, {{QStringLiteral("error"), what}});
}

// Runs handler with the account of the control path, or answers 404.
RouteHandler syncControl(
    std::function<void(const CallPtr&, Account&, const QJsonObject&)> handler) {
  // The handler is captured by copy, as the returned function outlives this call.
  return [handler](const CallPtr& call) {
    Account* account = call->server->accountOf(*call);
    if (!account) {
      call->reply(syncControlError(404, QStringLiteral("no such account")));
      return;
    }
    // A missing or malformed body becomes an empty object, so a GET runs the same handlers and
    // each handler checks the members it needs.
    handler(call, *account, CloudServer::jsonObjectBody(call->request()).value_or(QJsonObject{}));
  };
}

// The records count is that of current entries, tombstones included, not the length of the
// history: three pushes of one uid count as one.
QJsonObject syncLogJson(const SyncLog& log) {
  return {{QStringLiteral("last_seq"), log.lastSeq},
          {QStringLiteral("floor"), log.floor},
          {QStringLiteral("max_schema_version"), log.maxSchemaVersion},
          {QStringLiteral("records"), qint64(log.current.size())}};
}

// GET or POST /control/accounts/{account}/sync/{app}: the history's state; a POST may raise
// the floor (pulls from below it get 410) or the schema version the answers report.
void syncLogControl(const CallPtr& call, Account& account, const QJsonObject& body) {
  const QString app = call->param(QStringLiteral("app"));
  // Checked before syncLogOf, which creates a log on first use; an unknown app must not leave one
  // behind.
  if (app != QLatin1String("vellora") && app != QLatin1String("tessaran")) {
    call->reply(syncControlError(404, QStringLiteral("app is vellora or tessaran")));
    return;
  }
  SyncLog& log = syncLogOf(account, app);
  // raiseFloor clamps the value, so the answer below shows the floor actually reached, which can
  // differ from the one asked for. A member that is missing or not a whole number changes nothing.
  if (const auto floor = jsonInteger(body.value(QStringLiteral("floor")))) log.raiseFloor(*floor);
  if (const auto schema = jsonInteger(body.value(QStringLiteral("max_schema_version")))) {
    // Taken as given; a later push with a higher schema version raises it further.
    log.maxSchemaVersion = *schema;
  }
  call->reply(syncControlAnswer(200, syncLogJson(log)));
}

void installSyncControl(CloudServer& server, SyncSocketHub* hub) {
  Router& control = server.control();
  const QString base = QStringLiteral("/control/accounts/{account}");
  // Both methods share one handler: without a body it changes nothing and only reports.
  for (const char* method : {"GET", "POST"}) {
    control.add(
        {method, base + QStringLiteral("/sync/{app}"), false, {}, syncControl(syncLogControl)});
  }
  control.add({"GET",
               base + QStringLiteral("/sockets"),
               false,
               {},
               syncControl([hub](const CallPtr& call, Account& account, const QJsonObject&) {
                 call->reply(syncControlAnswer(
                     200, {{QStringLiteral("sockets"), hub->describe(account.id)}}));
               })});
  // Cuts every socket of the account without a close frame, as a lost network does.
  control.add(
      {"POST",
       base + QStringLiteral("/sockets/drop"),
       false,
       {},
       syncControl([hub](const CallPtr& call, Account& account, const QJsonObject&) {
         call->reply(syncControlAnswer(200, {{QStringLiteral("sockets"), hub->drop(account.id)}}));
       })});
  control.add({"POST",
               base + QStringLiteral("/sockets/frames"),
               false,
               {},
               syncControl([hub](const CallPtr& call, Account& account, const QJsonObject& body) {
                 QString error;
                 // A negative result means failure, with the reason in error, and becomes a 400.
                 // Zero is a success that reached no socket.
                 const int reached =
                     hub->sendFrames(account.id, body.value(QStringLiteral("device_id")).toString(),
                                     body.value(QStringLiteral("frames")).toArray(), &error);
                 call->reply(reached < 0
                                 ? syncControlError(400, error)
                                 : syncControlAnswer(200, {{QStringLiteral("sockets"), reached}}));
               })});
  // What the media routes do after a completed batch, for tests that need no batch.
  control.add({"POST",
               base + QStringLiteral("/media_changed"),
               false,
               {},
               syncControl([](const CallPtr& call, Account& account, const QJsonObject& body) {
                 const std::optional<qint64> seq = jsonInteger(body.value(QStringLiteral("seq")));
                 // Only seq is required; without a device_id the notice is passed on with an empty
                 // one.
                 if (!seq) {
                   call->reply(syncControlError(400, QStringLiteral("seq is required")));
                   return;
                 }
                 call->server->announceMediaChanged(
                     account.id, *seq, body.value(QStringLiteral("device_id")).toString());
                 call->reply(syncControlAnswer(200, {}));
               })});
}

// Sets up the socket hub and adds the client routes first, then the control routes.
void install(CloudServer& server) {
  // One hub is shared by the push route, the socket route and the control routes, so a push is
  // announced on the same sockets that the control routes list and drop. The handlers hold a plain
  // pointer, so the hub must live as long as they can be called.
  auto* hub = new SyncSocketHub(server);
  Router& api = server.api();
  // A route handler receives only the call, so a lambda supplies the hub; pull and snapshot need
  // none and are added directly.
  api.add({"POST", QStringLiteral("/v1/sync/{app}/push"), true, {}, [hub](const CallPtr& call) {
             push(call, hub);
           }});
  api.add({"GET", QStringLiteral("/v1/sync/{app}/pull"), true, {}, pull});
  api.add({"GET", QStringLiteral("/v1/sync/{app}/snapshot"), true, {}, snapshot});
  // The path names one app outright, matching push, which announces only that app's changes.
  api.add({"GET", QStringLiteral("/v1/sync/vellora/ws"), true, {}, [hub](const CallPtr& call) {
             hub->upgrade(call);
           }});
  installSyncControl(server, hub);
}

}  // namespace
}  // namespace fakecloud

// install is in an unnamed namespace and can be named only within this file, so the macro has to
// stand here, after the definition.
FAKECLOUD_ROUTE_FAMILY(sync, fakecloud::install)
