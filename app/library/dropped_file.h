#pragma once

#include "app/core/value.h"

#include <QString>

#include <tuple>

namespace vellora::library {

// A file or folder dropped on the window: its path. Text form "MgDroppedFile(<path>)".
struct MgDroppedFile {
  QString path;

  QString toString() const { return QStringLiteral("MgDroppedFile(") + path + u')'; }
  auto fields() const { return std::tie(path); }
  VELLORA_VALUE(MgDroppedFile)
};

}  // namespace vellora::library
