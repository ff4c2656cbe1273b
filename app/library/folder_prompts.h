#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::library {

// The system folder picker: the chosen folder, or none when the user cancelled. May throw.
// UI thread only; tests drive a fake.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual QCoro::Task<std::optional<QString>> chooseFolder() = 0;
};

}  // namespace vellora::library
