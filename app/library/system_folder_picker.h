#pragma once

#include "app/library/folder_prompts.h"

#include <QString>

#include <functional>

namespace vellora::library {

// The first folder that exists of: the user's pictures folder as the desktop names it
// (user-dirs.dirs), "Pictures" in $USERPROFILE, "Pictures" in $HOME; empty when none does.
// Looks at the disk: call it off the UI thread.
QString initialPickerFolder();

// The system folder picker: a QFileDialog for folders, window-modal over the active window and
// opened in initialPickerFolder(); the desktop's own dialog where it offers one, else Qt's.
// None when cancelled or when the window went away with it. UI thread only.
class SystemFolderPicker final : public FolderPicker {
 public:
  SystemFolderPicker() = default;
  // Opens in the folder `startFolder` names (worked out off the UI thread) instead.
  explicit SystemFolderPicker(std::function<QString()> startFolder)
      : startFolder_(std::move(startFolder)) {}

  QCoro::Task<std::optional<QString>> chooseFolder() override;

 private:
  std::function<QString()> startFolder_;
};

}  // namespace vellora::library
