#pragma once

#include "app/core/value.h"

#include <QString>

#include <tuple>

namespace vellora::kit {

// One file or folder dropped on the window: its path as the platform reports it, and whether
// it is a folder. The name is the text after the path's last "/". Equality and hash over the
// path and the folder flag; text form "MgDroppedFile(<path>)".
struct MgDroppedFile {
  QString path;
  bool isDirectory = false;

  QString name() const { return path.section(QLatin1Char('/'), -1); }
  QString toString() const { return QStringLiteral("MgDroppedFile(") + path + u')'; }
  auto fields() const { return std::tie(path, isDirectory); }
  VELLORA_VALUE(MgDroppedFile)
};

}  // namespace vellora::kit
