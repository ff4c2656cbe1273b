#include "app/library/directory_walk.h"

#include "app/core/worker.h"
#include "app/library/media_files.h"

#include <QFile>
#include <QStringDecoder>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

namespace vellora::library {

bool isSkippedFolderName(QStringView name) {
  if (name.startsWith(u'.') || name == u"@eaDir") return true;
  return name.endsWith(u".app", Qt::CaseInsensitive) ||
         name.endsWith(u".photoslibrary", Qt::CaseInsensitive);
}

namespace {

QString childPath(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + u'/' + name;
}

QByteArray childPath(const QByteArray& folder, const QByteArray& name) {
  return folder.isEmpty() ? name : folder + '/' + name;
}

// The name as text when its bytes are valid UTF-8; none otherwise (a decoded name with
// replacement characters would name a different file).
std::optional<QString> decodeName(QByteArrayView bytes) {
  bool ascii = true;
  for (const char c : bytes) {
    if (uchar(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return QString::fromLatin1(bytes);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// A folder of the walk. `raw` is what the system calls it; `rel` is its name as text, exact
// only when `named` (else for log lines).
struct Folder {
  QByteArray raw;
  QString rel;
  bool named = true;
};

enum class EntryType { file, folder, other, unknown };

struct Entry {
  QByteArray raw;
  std::optional<QString> name;  // none: not valid UTF-8
  EntryType type;

  QString shownName() const { return name ? *name : QString::fromUtf8(raw); }
};

// Opens a folder of the root for listing: by its path, or, where that path is longer than
// the system takes, one folder at a time from the root.
int openFolder(const QByteArray& root, const QByteArray& rel) {
  const QByteArray path = rel.isEmpty() ? root : root + '/' + rel;
  if (path.size() < PATH_MAX) return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const QByteArray& segment : rel.split('/')) {
    if (fd < 0) break;
    const int next =
        ::openat(fd, segment.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// The direct entries of the open folder `fd` (which stays open), or none when the listing
// failed.
std::optional<std::vector<Entry>> listFolder(int fd) {
  const int listFd = ::dup(fd);
  if (listFd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return std::nullopt;
  }
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) {
        ::closedir(dir);
        return std::nullopt;
      }
      break;
    }
    const char* n = ent->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    EntryType type = EntryType::unknown;
    switch (ent->d_type) {
      case DT_REG:
        type = EntryType::file;
        break;
      case DT_DIR:
        type = EntryType::folder;
        break;
      case DT_UNKNOWN:
        type = EntryType::unknown;
        break;
      default:
        type = EntryType::other;
        break;
    }
    QByteArray raw(n);
    std::optional<QString> name = decodeName(raw);
    entries.push_back({std::move(raw), std::move(name), type});
  }
  ::closedir(dir);
  return entries;
}

}  // namespace

WalkResult walkRoot(const QString& rootPath, const std::optional<QStringList>& subpaths) {
  WalkResult result;
  const QByteArray root = QFile::encodeName(rootPath);
  struct stat rootStat {};
  if (::stat(root.constData(), &rootStat) != 0 && errno == ENOENT) {
    result.ok = false;
    return result;
  }

  const bool whole = !subpaths.has_value();
  std::vector<Folder> work;
  if (whole) {
    work.push_back({});
  } else {
    for (const QString& rel : *subpaths) work.push_back({QFile::encodeName(rel), rel, true});
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    const Folder folder = work[i];
    const QString& rel = folder.rel;

    const QByteArray abs = rel.isEmpty() ? root : root + '/' + folder.raw;
    if (!whole && abs.size() < PATH_MAX) {
      struct stat st {};
      if (::stat(abs.constData(), &st) != 0) {
        if (errno == ENOENT) continue;  // gone: its rows will be found missing
        result.unreadableDirs.insert(rel);
        if (rel.isEmpty()) result.ok = false;
        continue;
      }
    }

    const int dirFd = openFolder(root, folder.raw);
    const std::optional<std::vector<Entry>> entries =
        dirFd >= 0 ? listFolder(dirFd) : std::optional<std::vector<Entry>>();
    if (!entries) {
      if (dirFd >= 0) ::close(dirFd);
      if (!whole && dirFd < 0 && errno == ENOENT) continue;
      // A folder without a name of its own holds no row: nothing to protect.
      if (folder.named) result.unreadableDirs.insert(rel);
      if (rel.isEmpty()) result.ok = false;
      continue;
    }
    if (!entries->empty() && folder.named) result.listedDirs.insert(rel);

    for (const Entry& entry : *entries) {
      const QString name = entry.shownName();
      const QByteArray rawPath = childPath(folder.raw, entry.raw);
      const bool named = folder.named && entry.name.has_value();
      EntryType type = entry.type;
      struct stat st {};
      bool statDone = false;
      int statErrno = 0;
      const auto statEntry = [&] {
        if (statDone) return;
        statDone = true;
        if (::fstatat(dirFd, entry.raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          statErrno = errno;
        }
      };
      if (type == EntryType::unknown) {
        statEntry();
        if (statErrno == 0) {
          type = S_ISREG(st.st_mode)   ? EntryType::file
                 : S_ISDIR(st.st_mode) ? EntryType::folder
                                       : EntryType::other;
        }
      }

      if (type == EntryType::folder) {
        if (whole && !isSkippedFolderName(name)) {
          work.push_back({rawPath, childPath(rel, name), named});
        }
        continue;
      }
      if (type == EntryType::other) continue;

      // A regular file (or one whose type could not be read).
      if (type == EntryType::file && named) {
        if (std::optional<QString> target = placeholderTarget(name)) {
          result.placeholderFiles.insert(childPath(rel, *target));
        }
      }
      if (!isMediaFileName(name)) continue;
      // The host is handed absolute paths: one the system would refuse cannot be named.
      const bool reachable = named && root.size() + 1 + rawPath.size() < PATH_MAX;
      statEntry();
      if (statErrno != 0) {
        // Vanished since the listing: gone. Anything else (permission, I/O): unknown, so its
        // row must stay as it is rather than be taken for a deleted file.
        if (statErrno != ENOENT && reachable) result.unreadableFiles.insert(childPath(rel, name));
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1000000;
      if (reachable) {
        result.files.push_back({childPath(rel, name), qint64(st.st_size), ms / 1000});
      } else {
        result.unnamedFiles.push_back(
            {rel, qint64(st.st_size), ms / 1000, lowerCaseExtension(name)});
      }
    }
    ::close(dirFd);
  }
  return result;
}

QCoro::Task<WalkResult> walkRootInBackground(QString rootPath,
                                             std::optional<QStringList> subpaths) {
  // Only the root path and the folder list go over; the result comes back by value.
  auto walk = core::runIn(QThreadPool::globalInstance(),
                          [rootPath, subpaths] { return walkRoot(rootPath, subpaths); });
  co_return co_await std::move(walk);
}

}  // namespace vellora::library
