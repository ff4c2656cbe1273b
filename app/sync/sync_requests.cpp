/*
 * Builds the push, pull and snapshot requests and reads their answers. Each call has two layers: a
 * send function that takes a token and fills in body, query and time-out, and a wrapper that lets
 * the authorised caller supply that token. All three meet in sendSyncCall(), which picks the
 * route, sends, and turns the JSON into the answer's type. Nothing is kept between calls; the
 * caller and its HTTP client are held by reference and must outlive the returned task.
 */
#include "app/sync/sync_requests.h"

#include <stdexcept>
#include <utility>

namespace vellora::sync {

namespace {

// The app key becomes part of the path: only the two known keys are accepted.
QString syncRoute(const QString& app, QStringView suffix) {
  // The check runs inside a coroutine, so the exception reaches whoever awaits the call.
  if (app != kSyncAppKey && app != kFamilyAppKey) {
    throw std::invalid_argument("sync: unknown app key");
  }
  return QStringLiteral("/v1/sync/") + app + suffix.toString();
}

// One sync call with the token: the route checked, the answer read as `Answer`'s record.
template <typename Answer>
QCoro::Task<Answer> sendSyncCall(cloud::SyncHttpClient& http, QByteArray method, QString app,
                                 QStringView suffix, cloud::SendOptions options, QString token) {
  // Built first, so an unknown key throws before the token is used or anything is sent.
  const QString route = syncRoute(app, suffix);
  options.token = std::move(token);
  auto sending = http.send(std::move(method), route, std::move(options));
  const kit::JsonObject answer = co_await sending;
  co_return Answer::fromJson(answer);
}

// `send` through `caller.run`. It builds its request anew from copies on each run, so the rerun
// after a refresh sends the same body with the fresh token.
template <typename Answer, typename Send>
QCoro::Task<Answer> runSyncAuthorized(cloud::AuthorizedCaller& caller, Send send) {
  // A reference into the caller, taken once and shared by both runs when the request is repeated.
  cloud::SyncHttpClient& http = caller.http();
  // This lambda is no coroutine: it passes its values on to one that takes them as parameters. The
  // running call therefore does not depend on the lambda's lifetime.
  cloud::AuthorizedRequest<Answer> request = [&http, send](QString token) {
    return send(http, std::move(token));
  };
  auto running = caller.run(std::move(request));
  Answer answer = co_await running;
  co_return answer;
}

}  // namespace

QCoro::Task<PushResult> sendSyncPush(cloud::SyncHttpClient& http, QString app, PushRequest request,
                                     QString token) {
  cloud::SendOptions options;
  // No time-out is set here, unlike for the two reads below, so the options keep their default.
  options.body = request.toJson();
  auto sending = sendSyncCall<PushResult>(http, "POST", std::move(app), u"/push",
                                          std::move(options), std::move(token));
  PushResult answer = co_await sending;
  co_return answer;
}

QCoro::Task<PullPage> sendSyncPull(cloud::SyncHttpClient& http, QString app, qint64 since,
                                   QString token) {
  cloud::SendOptions options;
  options.timeout = kSyncReadTimeout;
  // `since` is the last position already read: the engine passes its cursor and gets the changes
  // that follow it.
  options.query = {{QStringLiteral("since"), QString::number(since)},
                   {QStringLiteral("limit"), QString::number(kSyncPageLimit)}};
  auto sending = sendSyncCall<PullPage>(http, "GET", std::move(app), u"/pull", std::move(options),
                                        std::move(token));
  PullPage answer = co_await sending;
  co_return answer;
}

QCoro::Task<SnapshotPage> sendSyncSnapshot(cloud::SyncHttpClient& http, QString app,
                                           std::optional<QString> after, QString token) {
  cloud::SendOptions options;
  options.timeout = kSyncReadTimeout;
  // Left out for the first page; later ones pass the nextAfter of the page before, which makes the
  // service go on from there.
  if (after) options.query.emplace_back(QStringLiteral("after"), *after);
  options.query.emplace_back(QStringLiteral("limit"), QString::number(kSyncPageLimit));
  auto sending = sendSyncCall<SnapshotPage>(http, "GET", std::move(app), u"/snapshot",
                                            std::move(options), std::move(token));
  SnapshotPage answer = co_await sending;
  co_return answer;
}

QCoro::Task<PushResult> pushSyncChanges(cloud::AuthorizedCaller& caller, QString app,
                                        PushRequest request) {
  // `app` and `request` are copied into the lambda and again for each run, so a first run that
  // fails cannot have used up the batch the second one needs. The batch id is part of the request
  // and stays the same too.
  return runSyncAuthorized<PushResult>(caller,
                                       [app, request](cloud::SyncHttpClient& http, QString token) {
                                         return sendSyncPush(http, app, request, std::move(token));
                                       });
}

QCoro::Task<PullPage> pullSyncChanges(cloud::AuthorizedCaller& caller, QString app, qint64 since) {
  return runSyncAuthorized<PullPage>(caller,
                                     [app, since](cloud::SyncHttpClient& http, QString token) {
                                       return sendSyncPull(http, app, since, std::move(token));
                                     });
}

QCoro::Task<SnapshotPage> fetchSyncSnapshot(cloud::AuthorizedCaller& caller, QString app,
                                            std::optional<QString> after) {
  // `after` is captured by value, so a repeated run asks for the same page.
  return runSyncAuthorized<SnapshotPage>(
      caller, [app, after](cloud::SyncHttpClient& http, QString token) {
        return sendSyncSnapshot(http, app, after, std::move(token));
      });
}

}  // namespace vellora::sync
