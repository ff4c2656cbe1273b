#pragma once

#include "app/cloud/session/session_vault.h"

#include <QString>

#include <memory>
#include <optional>

namespace vellora::cloud {

// The vault the app uses: the key store, or, in builds with tests and only when the start-up
// names a data folder, the file "session.json" in it.
std::shared_ptr<SessionVault> makeSessionVault(const std::optional<QString>& dataFolder);

}  // namespace vellora::cloud
