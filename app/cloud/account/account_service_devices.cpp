// The account's devices and the deletion of the account: the account service's half of them.

#include "app/cloud/account/account_service.h"

#include "app/core/log.h"
#include "app/core/ui_thread.h"

namespace vellora::cloud {

QCoro::Task<QList<AccountDevice>> AccountService::listDevices() {
  core::assertUiThread("AccountService::listDevices");
  AuthorizedRequest<QList<AccountDevice>> request = [this](QString token) {
    return api_.listDevices(std::move(token));
  };
  auto running = runAuthorized(std::move(request));
  QList<AccountDevice> devices = co_await running;
  co_return devices;
}

QCoro::Task<> AccountService::revokeDevice(QString deviceId) {
  core::assertUiThread("AccountService::revokeDevice");
  // Checked before a token is fetched, so a refused id costs no request at all.
  accountDevicePath(deviceId);
  AuthorizedRequest<void> request = [this, deviceId](QString token) {
    return api_.revokeDevice(std::move(token), deviceId);
  };
  auto running = runAuthorized(std::move(request));
  co_await running;
}

QCoro::Task<QString> AccountService::deleteAccount(QString confirmation) {
  core::assertUiThread("AccountService::deleteAccount");
  if (!current_) std::rethrow_exception(sync::SyncSignedOutException::instance());
  AuthorizedRequest<QString> request = [this, confirmation](QString token) {
    return api_.deleteAccount(std::move(token), confirmation);
  };
  // Until the service has answered with its job, nothing here changes.
  auto running = runAuthorized(std::move(request));
  const QString jobId = co_await running;
  core::logLine(u"conta", QStringLiteral("conta apagada no servidor"));
  auto providers = signOutProviders();
  co_await providers;
  auto clear = clearLocal();
  co_await clear;
  co_return jobId;
}

}  // namespace vellora::cloud
