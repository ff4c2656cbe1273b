#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vellora::shell {

// Yields the app's data folder, which the settings can show; throws when there is none.
using DataFolderProvider = std::function<QString()>;

// Set once by the start-up; empty before (then showing the data folder does nothing).
void setDataFolderProvider(DataFolderProvider provider);
const DataFolderProvider& dataFolderProvider();

// The start-up's hook for a folder of session data. It answers none, so no file-backed session
// vault is ever registered and the session lives in the keychain alone.
inline std::optional<QString> sessionDataFolder() {
  return std::nullopt;
}

}  // namespace vellora::shell
