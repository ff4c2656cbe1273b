#pragma once

#include <QString>

namespace vellora::library {

// The user-facing texts of the library's actions. English for now; these move to the app's
// message class once its generated accessors exist.
inline QString showFileFailedText() {
  return QStringLiteral("Couldn't show the file.");
}

}  // namespace vellora::library
