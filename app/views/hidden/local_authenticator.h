#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace vellora::views {

// The user or the system ended the authentication prompt.
class HiddenUnlockCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "HiddenUnlockCancelled"; }
};

// The platform could not authenticate the owner: its error code's name, message and details.
class LocalAuthFailure : public std::exception {
 public:
  LocalAuthFailure(QString code, QString message, QString details = {});
  const char* what() const noexcept override { return "LocalAuthFailure"; }

  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const QString& details() const { return details_; }
  // "LocalAuthFailure(code, message, details)", as the log writes it.
  QString text() const;

 private:
  QString code_;
  QString message_;
  QString details_;
};

// An error the platform's local authentication answered with.
struct PlatformAuthError {
  QString code;
  QString message;
  QString details;
};

// The error a platform error becomes: the codes for a cancel by the user or the system, a
// time-out or the fallback asked for become HiddenUnlockCancelled, every other code a
// LocalAuthFailure carrying it.
std::exception_ptr convertPlatformAuthError(const PlatformAuthError& error);

// Asks the platform to authenticate the computer's owner (biometrics or the device
// password) with `reason` shown in its prompt. Completes once the owner is confirmed; throws
// HiddenUnlockCancelled or LocalAuthFailure otherwise.
class LocalAuthenticator {
 public:
  virtual ~LocalAuthenticator() = default;
  virtual QCoro::Task<> authenticate(QString reason) = 0;
};

// This computer's authenticator. Linux has no local authentication: it fails at once with
// the code "notAvailable" (the Hidden section opens without a lock there and never asks).
std::shared_ptr<LocalAuthenticator> makeLocalAuthenticator();

}  // namespace vellora::views
