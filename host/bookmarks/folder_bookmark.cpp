#include "host/bookmarks/folder_bookmark.h"

#include "host/media/file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <optional>

namespace vellora::host::bookmarks {
namespace {

// Layout, version 1, integers little-endian:
//   "VLBK" | version u8 | flags u8 | device u64 | inode u64 | birth seconds i64 |
//   birth nanoseconds u32 | path length u32 | path (encoded file name bytes, absolute)
// The total size must match exactly; anything else is not a bookmark of ours.
constexpr char kMagic[4] = {'V', 'L', 'B', 'K'};
constexpr quint8 kVersion = 1;
constexpr quint8 kHasBirthTime = 0x01;
constexpr qsizetype kHeaderSize = 4 + 1 + 1 + 8 + 8 + 8 + 4 + 4;
constexpr quint32 kMaxPathBytes = 64 * 1024;

struct Identity {
  quint64 device = 0;
  quint64 inode = 0;
  bool hasBirthTime = false;
  qint64 birthSeconds = 0;
  quint32 birthNanoseconds = 0;

  // The birth time tells a new folder from an old one whose inode number was reused; it
  // decides only when both sides know it.
  bool sameBirth(const Identity& other) const {
    return !hasBirthTime || !other.hasBirthTime ||
           (birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds);
  }
  bool sameFolder(const Identity& other) const {
    return device == other.device && inode == other.inode && sameBirth(other);
  }
};

struct Bookmark {
  Identity identity;
  QByteArray path;
};

struct Found {
  Identity identity;
  bool isFolder = false;
};

std::variant<Found, int> inspect(const QByteArray& path, bool followLinks) {
  struct statx info {};
  const int flags = AT_STATX_SYNC_AS_STAT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(AT_FDCWD, path.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return errno;
  }
  Found found;
  found.isFolder = S_ISDIR(info.stx_mode);
  found.identity.device = static_cast<quint64>(makedev(info.stx_dev_major, info.stx_dev_minor));
  found.identity.inode = info.stx_ino;
  if (info.stx_mask & STATX_BTIME) {
    found.identity.hasBirthTime = true;
    found.identity.birthSeconds = info.stx_btime.tv_sec;
    found.identity.birthNanoseconds = info.stx_btime.tv_nsec;
  }
  return found;
}

template <typename T>
void put(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

template <typename T>
T take(const char*& cursor) {
  const T value = qFromLittleEndian<T>(cursor);
  cursor += sizeof(T);
  return value;
}

QByteArray encode(const Bookmark& bookmark) {
  QByteArray out;
  out.reserve(kHeaderSize + bookmark.path.size());
  out.append(kMagic, sizeof(kMagic));
  put<quint8>(out, kVersion);
  put<quint8>(out, bookmark.identity.hasBirthTime ? kHasBirthTime : 0);
  put<quint64>(out, bookmark.identity.device);
  put<quint64>(out, bookmark.identity.inode);
  put<qint64>(out, bookmark.identity.birthSeconds);
  put<quint32>(out, bookmark.identity.birthNanoseconds);
  put<quint32>(out, static_cast<quint32>(bookmark.path.size()));
  out.append(bookmark.path);
  return out;
}

std::variant<Bookmark, BookmarkError> decode(const QByteArray& bytes) {
  const BookmarkError malformed{QString::fromLatin1(kFormatDomain), kMalformed};
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.constData(), kMagic, sizeof(kMagic)) != 0) {
    return malformed;
  }
  const char* cursor = bytes.constData() + sizeof(kMagic);
  if (take<quint8>(cursor) != kVersion) {
    return BookmarkError{QString::fromLatin1(kFormatDomain), kUnknownVersion};
  }
  const quint8 flags = take<quint8>(cursor);
  if (flags & ~kHasBirthTime) return malformed;
  Bookmark bookmark;
  bookmark.identity.hasBirthTime = flags & kHasBirthTime;
  bookmark.identity.device = take<quint64>(cursor);
  bookmark.identity.inode = take<quint64>(cursor);
  bookmark.identity.birthSeconds = take<qint64>(cursor);
  bookmark.identity.birthNanoseconds = take<quint32>(cursor);
  const quint32 pathSize = take<quint32>(cursor);
  if (pathSize == 0 || pathSize > kMaxPathBytes || bytes.size() - kHeaderSize != pathSize) {
    return malformed;
  }
  bookmark.path = bytes.mid(kHeaderSize);
  if (!bookmark.path.startsWith('/') || bookmark.path.contains('\0')) return malformed;
  return bookmark;
}

BookmarkError systemError(int error) {
  return {QString::fromLatin1(kSystemDomain), error};
}

// The folder of `identity` among the entries of `place`, without following links.
std::optional<QByteArray> findIn(const QByteArray& place, const Identity& identity) {
  DIR* dir = ::opendir(place.constData());
  if (!dir) return std::nullopt;
  std::optional<QByteArray> match;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    const QByteArray candidate =
        (place.endsWith('/') ? place : place + '/') + QByteArray(entry->d_name);
    const auto found = inspect(candidate, false);
    const auto* info = std::get_if<Found>(&found);
    if (info && info->isFolder && info->identity.sameFolder(identity)) {
      match = candidate;
      break;
    }
  }
  ::closedir(dir);
  return match;
}

// Where a folder goes when the user renames it, drags it within its parent or trashes it.
std::optional<QByteArray> search(const Bookmark& bookmark) {
  const QString former = QFile::decodeName(bookmark.path);
  QStringList places{QFileInfo(former).absolutePath()};
  places.append(media::trashFilesFolders(former));
  for (const QString& place : places) {
    if (auto match = findIn(QFile::encodeName(place), bookmark.identity)) return match;
  }
  return std::nullopt;
}

// Whether some file system of this process's mount table has `device` ("major:minor", the
// third field of each line of /proc/self/mountinfo). True when the table cannot be read:
// absence is claimed only on sight.
bool isMounted(quint64 device) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return true;
  const QByteArray wanted =
      QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
  const QList<QByteArray> lines = table.readAll().split('\n');
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() > 2 && fields[2] == wanted) return true;
  }
  return false;
}

}  // namespace

std::variant<QByteArray, BookmarkError> createBookmark(const QString& path) {
  if (path.isEmpty()) return systemError(ENOENT);
  Bookmark bookmark;
  bookmark.path = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  if (bookmark.path.size() > static_cast<qsizetype>(kMaxPathBytes)) {
    return systemError(ENAMETOOLONG);
  }
  const auto found = inspect(bookmark.path, true);
  if (const int* error = std::get_if<int>(&found)) return systemError(*error);
  const Found& info = std::get<Found>(found);
  if (!info.isFolder) return systemError(ENOTDIR);
  bookmark.identity = info.identity;
  return encode(bookmark);
}

std::variant<ResolvedFolder, BookmarkError> resolveBookmark(const QByteArray& bytes) {
  const auto decoded = decode(bytes);
  if (const auto* error = std::get_if<BookmarkError>(&decoded)) return *error;
  const Bookmark& bookmark = std::get<Bookmark>(decoded);
  const QString recordedPath = QFile::decodeName(bookmark.path);

  const auto atPath = inspect(bookmark.path, true);
  const auto* here = std::get_if<Found>(&atPath);
  const bool folderHere = here && here->isFolder;
  if (folderHere) {
    if (here->identity.sameFolder(bookmark.identity)) return ResolvedFolder{recordedPath, false};
    // A removable disk may come back under another device number; inode and birth time
    // still name the same folder.
    if (here->identity.inode == bookmark.identity.inode && here->identity.hasBirthTime &&
        bookmark.identity.hasBirthTime && here->identity.sameBirth(bookmark.identity)) {
      return ResolvedFolder{recordedPath, true};
    }
  }
  if (auto moved = search(bookmark)) return ResolvedFolder{QFile::decodeName(*moved), true};
  if (folderHere && here->identity.device != bookmark.identity.device &&
      !isMounted(bookmark.identity.device)) {
    // The folder's volume is not mounted. The same inode under a new device number is the
    // volume back under another number (a file system without birth times); anything else
    // at the path is what the volume left behind when it went (its mount point): the
    // folder is away, not replaced.
    if (here->identity.inode == bookmark.identity.inode) return ResolvedFolder{recordedPath, true};
    return systemError(ENODEV);
  }
  // The folder itself is gone, but one has taken its place: the path is what the user chose.
  if (folderHere) return ResolvedFolder{recordedPath, true};
  if (const int* error = std::get_if<int>(&atPath)) return systemError(*error);
  return systemError(ENOTDIR);
}

bool canAccessFolder(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  struct stat st {};
  return !path.isEmpty() && ::stat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(encoded.constData(), R_OK | X_OK) == 0;
}

}  // namespace vellora::host::bookmarks
