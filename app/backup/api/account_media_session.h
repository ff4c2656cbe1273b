#pragma once

// The signed-in session as the media client sees it: the account service's current account and
// device id, and every call through the authorized caller (one refresh on an expired token; a
// rejected session forgotten before SyncSessionLostException arrives). Both collaborators must
// outlive it. UI thread only.

#include "app/backup/api/media_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"

namespace vellora::backup {

class AccountMediaSession final : public MediaSessionAccess {
 public:
  AccountMediaSession(cloud::AccountService& account, cloud::AuthorizedCaller& caller)
      : account_(account), caller_(caller) {}
  AccountMediaSession(const AccountMediaSession&) = delete;
  AccountMediaSession& operator=(const AccountMediaSession&) = delete;

  std::optional<QString> currentAccountId() const override;
  QCoro::Task<kit::JsonObject> runAuthorized(MediaSend request) override;
  QCoro::Task<QString> deviceId() override;

 private:
  cloud::AccountService& account_;
  cloud::AuthorizedCaller& caller_;
};

}  // namespace vellora::backup
