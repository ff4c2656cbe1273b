#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vellora::library {

// What one look at a root's folder found.
struct FolderLook {
  bool isFolder = false;  // a directory is there (a link to one counts)
  // Listing it (links not followed) gave no entry at all; none when it could not be listed.
  std::optional<bool> listsEmpty;
  bool operator==(const FolderLook&) const = default;
};

// Stats and lists the folder at `path`. Blocking, and it may block for good on a mount that
// stopped answering: call it off the UI thread, on a thread that may be lost (the library
// service runs it through BoundedCalls).
FolderLook lookAtFolder(const QString& path);

using FolderLookFunction = std::function<FolderLook(const QString& path)>;

// How the library service looks at its roots: the look itself, and how long a look or the
// host's answer about a root's bookmark may take before the root counts as not answering.
struct RootLooks {
  static constexpr qint64 kDefaultBoundMs = 5'000;
  FolderLookFunction look = lookAtFolder;
  qint64 boundMs = kDefaultBoundMs;
};

}  // namespace vellora::library
