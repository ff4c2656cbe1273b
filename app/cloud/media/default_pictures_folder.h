#pragma once

#include <QString>

#include <optional>

namespace vellora::cloud {

// Where the download-folder picker opens: the first existing folder of "XDG_PICTURES_DIR"
// (when set and not empty), the desktop's pictures folder (user-dirs.dirs), and "Pictures" in
// $HOME; none when none exists. Looks at the disk: call it off the UI thread.
std::optional<QString> defaultPicturesFolder();

}  // namespace vellora::cloud
