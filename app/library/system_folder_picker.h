#pragma once

#include "app/library/folder_prompts.h"

#include <QString>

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
  QCoro::Task<std::optional<QString>> chooseFolder() override;
};

}  // namespace vellora::library
