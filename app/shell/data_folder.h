#pragma once

#include <QString>

#include <functional>

namespace vellora::shell {

// Yields the app's data folder, which the settings can show; throws when there is none.
using DataFolderProvider = std::function<QString()>;

// Set once by the start-up; empty before (then showing the data folder does nothing).
void setDataFolderProvider(DataFolderProvider provider);
const DataFolderProvider& dataFolderProvider();

}  // namespace vellora::shell
