#pragma once

#include "app/cloud/session/auth_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace vellora::cloud {

// Where the session and this device's id live between runs. The account service is its only
// writer and runs every write and delete one after another; reads and deviceId may come at
// any time. UI thread.
class SessionVault {
 public:
  virtual ~SessionVault() = default;

  // The stored session; none when nothing (readable) is stored.
  virtual QCoro::Task<std::optional<AuthSession>> readSession() = 0;
  // Replaces the stored session.
  virtual QCoro::Task<> writeSession(AuthSession session) = 0;
  virtual QCoro::Task<> deleteSession() = 0;
  // This device's id, made and stored on first use (and again when the stored one is invalid).
  virtual QCoro::Task<QString> deviceId() = 0;
};

}  // namespace vellora::cloud
