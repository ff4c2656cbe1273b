#include "app/sync/sync_requests.h"

#include <stdexcept>
#include <utility>

namespace vellora::sync {

namespace {

// The app key becomes part of the path: only the two known keys are accepted.
QString syncRoute(const QString& app, QStringView suffix) {
  if (app != kSyncAppKey && app != kFamilyAppKey) {
    throw std::invalid_argument("sync: unknown app key");
  }
  return QStringLiteral("/v1/sync/") + app + suffix.toString();
}

}  // namespace

QCoro::Task<PushResult> sendSyncPush(cloud::SyncHttpClient& http, QString app, PushRequest request,
                                     QString token) {
  cloud::SendOptions options;
  options.body = request.toJson();
  options.token = std::move(token);
  auto sending = http.send("POST", syncRoute(app, u"/push"), std::move(options));
  const kit::JsonObject answer = co_await sending;
  co_return PushResult::fromJson(answer);
}

QCoro::Task<PullPage> sendSyncPull(cloud::SyncHttpClient& http, QString app, qint64 since,
                                   QString token) {
  cloud::SendOptions options;
  options.timeout = kSyncReadTimeout;
  options.token = std::move(token);
  options.query = {{QStringLiteral("since"), QString::number(since)},
                   {QStringLiteral("limit"), QString::number(kSyncPageLimit)}};
  auto sending = http.send("GET", syncRoute(app, u"/pull"), std::move(options));
  const kit::JsonObject answer = co_await sending;
  co_return PullPage::fromJson(answer);
}

QCoro::Task<SnapshotPage> sendSyncSnapshot(cloud::SyncHttpClient& http, QString app,
                                           std::optional<QString> after, QString token) {
  cloud::SendOptions options;
  options.timeout = kSyncReadTimeout;
  options.token = std::move(token);
  if (after) options.query.emplace_back(QStringLiteral("after"), *after);
  options.query.emplace_back(QStringLiteral("limit"), QString::number(kSyncPageLimit));
  auto sending = http.send("GET", syncRoute(app, u"/snapshot"), std::move(options));
  const kit::JsonObject answer = co_await sending;
  co_return SnapshotPage::fromJson(answer);
}

// Each run builds its request anew from copies, so the rerun after a refresh sends the same
// body with the fresh token.
QCoro::Task<PushResult> pushSyncChanges(cloud::AuthorizedCaller& caller, QString app,
                                        PushRequest request) {
  cloud::SyncHttpClient& http = caller.http();
  cloud::AuthorizedRequest<PushResult> send = [&http, app, request](QString token) {
    return sendSyncPush(http, app, request, std::move(token));
  };
  auto running = caller.run(std::move(send));
  auto answer = co_await running;
  co_return answer;
}

QCoro::Task<PullPage> pullSyncChanges(cloud::AuthorizedCaller& caller, QString app, qint64 since) {
  cloud::SyncHttpClient& http = caller.http();
  cloud::AuthorizedRequest<PullPage> send = [&http, app, since](QString token) {
    return sendSyncPull(http, app, since, std::move(token));
  };
  auto running = caller.run(std::move(send));
  auto answer = co_await running;
  co_return answer;
}

QCoro::Task<SnapshotPage> fetchSyncSnapshot(cloud::AuthorizedCaller& caller, QString app,
                                            std::optional<QString> after) {
  cloud::SyncHttpClient& http = caller.http();
  cloud::AuthorizedRequest<SnapshotPage> send = [&http, app, after](QString token) {
    return sendSyncSnapshot(http, app, after, std::move(token));
  };
  auto running = caller.run(std::move(send));
  auto answer = co_await running;
  co_return answer;
}

}  // namespace vellora::sync
