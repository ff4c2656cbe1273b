#pragma once

#include "app/cloud/session/secret_store.h"
#include "app/cloud/session/session_vault.h"

#include <memory>

namespace vellora::cloud {

// The session vault in the secure key store: the session's JSON text under
// "tessaran_sync.session" and the device id under "tessaran_sync.device_id". An unreadable
// stored session is deleted and reads as none; a refusal of the store is raised as
// KeyStoreException. UI thread.
class SecureSessionVault final : public SessionVault {
 public:
  static inline const QString kSessionKey = QStringLiteral("tessaran_sync.session");
  static inline const QString kDeviceIdKey = QStringLiteral("tessaran_sync.device_id");

  explicit SecureSessionVault(std::shared_ptr<SecretStore> store);
  SecureSessionVault(const SecureSessionVault&) = delete;
  SecureSessionVault& operator=(const SecureSessionVault&) = delete;

  QCoro::Task<std::optional<AuthSession>> readSession() override;
  // Deletes the entry, then writes it: when the write fails, nothing stays stored.
  QCoro::Task<> writeSession(AuthSession session) override;
  QCoro::Task<> deleteSession() override;
  QCoro::Task<QString> deviceId() override;

 private:
  std::shared_ptr<SecretStore> store_;
};

}  // namespace vellora::cloud
