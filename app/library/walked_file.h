#pragma once

#include "app/core/value.h"

#include <QString>

#include <tuple>

namespace vellora::library {

// One media file found by a walk of a root. A plain value.
struct WalkedFile {
  QString relPath;   // relative to the root, segments joined by "/"
  qint64 size = 0;   // bytes
  qint64 mtime = 0;  // modification time, whole seconds since the epoch (truncated)

  auto fields() const { return std::tie(relPath, size, mtime); }
  VELLORA_VALUE(WalkedFile)
};

}  // namespace vellora::library
