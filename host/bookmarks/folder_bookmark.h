#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace vellora::host::bookmarks {

// Folder bookmarks: opaque, versioned bytes that find a folder again after it was renamed
// or moved within its parent folder, or moved to the trash. They hold the folder's path
// and its identity on disk (device, inode and, where the filesystem keeps it, birth time).
// Stateless and thread-safe.

// Why a bookmark could not be made or resolved. `domain` is kFormatDomain for bytes that
// are not a bookmark of ours, kSystemDomain for a failed system call (`code` is its errno).
struct BookmarkError {
  QString domain;
  qint64 code = 0;
  bool operator==(const BookmarkError&) const = default;
};

inline constexpr char kFormatDomain[] = "vellora.bookmark";
inline constexpr char kSystemDomain[] = "posix";
// Codes of kFormatDomain.
inline constexpr qint64 kMalformed = 1;
inline constexpr qint64 kUnknownVersion = 2;

struct ResolvedFolder {
  QString path;
  // True when the folder is no longer where the bookmark says (or no longer quite what it
  // was): a bookmark made afresh for `path` will find it faster and more surely.
  bool stale = false;
  bool operator==(const ResolvedFolder&) const = default;
};

// The bookmark of the folder at `path` (made absolute; links along it are followed to
// learn the folder's identity, but the path is kept as given).
std::variant<QByteArray, BookmarkError> createBookmark(const QString& path);

// Finds the folder of `bytes`: at its recorded path when the same folder is still there;
// otherwise among the entries of its former parent folder and of the trashes its volume
// uses (stale); otherwise, when a folder now sits at the recorded path, that one (stale),
// unless the recorded folder's volume is no longer mounted: then a folder at the path on
// another device is the mount point it left (an ENODEV error), except one with the
// recorded inode (the volume back under a new device number, stale).
// Any bytes are accepted: what is not a bookmark of ours gives a kFormatDomain error.
std::variant<ResolvedFolder, BookmarkError> resolveBookmark(const QByteArray& bytes);

// Whether this process may list and open the folder at `path`.
bool canAccessFolder(const QString& path);

}  // namespace vellora::host::bookmarks
