/*
 * Chooses the vault implementation at compile time and then at start-up: with the file vault
 * compiled in, a folder "/tmp/run" gives "/tmp/run/session.json"; otherwise the key store is used.
 */
#include "app/cloud/session/session_vault_factory.h"

#include "app/cloud/session/secure_session_vault.h"

#if VELLORA_FILE_SESSION_VAULT
#include "app/cloud/session/file_session_vault.h"
#endif

namespace vellora::cloud {

std::shared_ptr<SessionVault> makeSessionVault(const std::optional<QString>& dataFolder) {
#if VELLORA_FILE_SESSION_VAULT
  if (dataFolder) return std::make_shared<FileSessionVault>(*dataFolder + "/session.json");
#else
  (void)dataFolder;
#endif
  return std::make_shared<SecureSessionVault>(std::make_shared<KeychainSecretStore>());
}

}  // namespace vellora::cloud
