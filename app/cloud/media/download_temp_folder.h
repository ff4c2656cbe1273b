#pragma once

// The folder where originals land while they download: this user's own, under the system's
// temporary folder, so that no other account on the computer can plant or read files in it.
// The file-system calls block: run them off the UI thread.

#include <QString>

#include <optional>
#include <stdexcept>

namespace vellora::cloud {

// The temporary folder could not be made ours (its errno text, which names no path).
class DownloadTempFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `base` + "/vellora_cloud-" + the user id, made with mode 0700 when missing. When that name
// holds anything but a directory of ours (a symbolic link, another user's folder) it is left
// alone and a fresh folder "vellora_cloud-<uid>-XXXXXX" is made beside it instead. A folder of
// ours with looser rights is set back to 0700. Throws DownloadTempFolderError.
QString ensureDownloadTempFolder(const QString& base);

// True when `path` is still a directory of ours, not a link (set back to 0700 when looser).
bool isOwnDownloadTempFolder(const QString& path);

// A new empty file in `folder` named `name`, or, when that name is taken (a file left over),
// "<n>-" + name for the first free n; created with O_EXCL and O_NOFOLLOW, mode 0600. Throws
// DownloadTempFolderError.
QString createDownloadTempFile(const QString& folder, const QString& name);

}  // namespace vellora::cloud
