#pragma once

// The three sync calls under "/v1/sync/{app}" with a given access token: push, pull and
// snapshot. The app key is "vellora" (the engine) or "tessaran" (the account-wide settings
// family); any other is refused before anything is sent. Answers are read as the records of
// sync_wire.h, so a malformed one fails with SyncWireFormatException. The engine and the
// settings family call them through the authorised caller, which supplies the token.

#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/api/sync_http_client.h"
#include "app/sync/sync_wire.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace vellora::sync {

inline constexpr QStringView kSyncAppKey = u"vellora";
inline constexpr QStringView kFamilyAppKey = u"tessaran";
inline constexpr int kSyncPageLimit = 500;
inline constexpr std::chrono::milliseconds kSyncReadTimeout{60'000};

// POST "/v1/sync/{app}/push" with the request's JSON, the client's default time-out.
QCoro::Task<PushResult> sendSyncPush(cloud::SyncHttpClient& http, QString app, PushRequest request,
                                     QString token);
// GET "/v1/sync/{app}/pull" with since and limit 500, 60 s.
QCoro::Task<PullPage> sendSyncPull(cloud::SyncHttpClient& http, QString app, qint64 since,
                                   QString token);
// GET "/v1/sync/{app}/snapshot" with after (only when there is one) and limit 500, 60 s.
QCoro::Task<SnapshotPage> sendSyncSnapshot(cloud::SyncHttpClient& http, QString app,
                                           std::optional<QString> after, QString token);

// The same three calls through `caller.run`: the session's token, one refresh and one more
// run after "token_expired", a rejected session raised as SyncSessionLostException.
QCoro::Task<PushResult> pushSyncChanges(cloud::AuthorizedCaller& caller, QString app,
                                        PushRequest request);
QCoro::Task<PullPage> pullSyncChanges(cloud::AuthorizedCaller& caller, QString app, qint64 since);
QCoro::Task<SnapshotPage> fetchSyncSnapshot(cloud::AuthorizedCaller& caller, QString app,
                                            std::optional<QString> after);

}  // namespace vellora::sync
