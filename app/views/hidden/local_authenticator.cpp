/*
 * Supplies an authenticator that always fails, and the mapping from platform error codes to the
 * two exception types. authenticate() builds a "notAvailable" error and sends it through the same
 * conversion as a platform's answer, so it is logged and reaches the awaiting caller as a
 * LocalAuthFailure.
 */
#include "app/views/hidden/local_authenticator.h"

#include "app/core/log.h"

#include <QSet>

#include <utility>

namespace vellora::views {
namespace {

class UnavailableAuthenticator final : public LocalAuthenticator {
 public:
  QCoro::Task<> authenticate(QString) override {
    const PlatformAuthError error{QStringLiteral("notAvailable"),
                                  QStringLiteral("no local authentication on this system"),
                                  {}};
    std::rethrow_exception(convertPlatformAuthError(error));
    // Not reached, but its presence makes the function a coroutine, so the exception is kept in
    // the task and rethrown at co_await instead of leaving the call itself.
    co_return;
  }
};

}  // namespace

LocalAuthFailure::LocalAuthFailure(QString code, QString message, QString details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {}

QString LocalAuthFailure::text() const {
  return QStringLiteral("LocalAuthFailure(%1, %2, %3)").arg(code_, message_, details_);
}

std::exception_ptr convertPlatformAuthError(const PlatformAuthError& error) {
  static const QSet<QString> kCancelCodes{
      QStringLiteral("userCancel"), QStringLiteral("systemCancel"), QStringLiteral("appCancel"),
      QStringLiteral("timeout"), QStringLiteral("userFallback")};
  // Logged before the codes are told apart, so cancels leave a line too.
  core::logLine(u"ocultos", QStringLiteral("PlatformAuthError(%1, %2, %3)")
                                .arg(error.code, error.message, error.details));
  if (kCancelCodes.contains(error.code)) return std::make_exception_ptr(HiddenUnlockCancelled());
  return std::make_exception_ptr(LocalAuthFailure(error.code, error.message, error.details));
}

std::shared_ptr<LocalAuthenticator> makeLocalAuthenticator() {
  return std::make_shared<UnavailableAuthenticator>();
}

}  // namespace vellora::views
