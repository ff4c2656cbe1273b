/*
 * Answers the media client's session questions from the account service and keeps no copy of the
 * account, so each query sees the session of that moment, nullopt when signed out.
 */
#include "app/backup/api/account_media_session.h"

namespace vellora::backup {

std::optional<QString> AccountMediaSession::currentAccountId() const {
  const std::optional<cloud::AuthSession>& session = account_.currentSession();
  if (!session) return std::nullopt;
  return session->user.id;
}

QCoro::Task<kit::JsonObject> AccountMediaSession::runAuthorized(MediaSend request) {
  auto call = caller_.run<kit::JsonObject>(std::move(request));
  co_return co_await call;
}

QCoro::Task<QString> AccountMediaSession::deviceId() {
  auto id = account_.deviceId();
  co_return co_await id;
}

}  // namespace vellora::backup
