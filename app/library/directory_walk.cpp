#include "app/library/directory_walk.h"

#include "app/core/worker.h"
#include "app/library/media_files.h"

#include <QFile>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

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

enum class EntryType { file, folder, other, unknown };

struct Entry {
  QString name;
  EntryType type;
};

// The direct entries of a folder, or none when the listing failed.
std::optional<std::vector<Entry>> listFolder(const QByteArray& path, int& dirFd) {
  DIR* dir = ::opendir(path.constData());
  if (!dir) return std::nullopt;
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
    entries.push_back({QFile::decodeName(n), type});
  }
  dirFd = ::dup(::dirfd(dir));
  ::closedir(dir);
  return entries;
}

}  // namespace

WalkResult walkRoot(const QString& rootPath, const std::optional<QStringList>& subpaths) {
  WalkResult result;
  struct stat rootStat {};
  if (::stat(QFile::encodeName(rootPath).constData(), &rootStat) != 0 && errno == ENOENT) {
    result.ok = false;
    return result;
  }

  const bool whole = !subpaths.has_value();
  QStringList work = whole ? QStringList{QString()} : *subpaths;
  for (qsizetype i = 0; i < work.size(); ++i) {
    const QString rel = work.at(i);
    const QByteArray abs = QFile::encodeName(rel.isEmpty() ? rootPath : rootPath + u'/' + rel);

    if (!whole) {
      struct stat st {};
      if (::stat(abs.constData(), &st) != 0) {
        if (errno == ENOENT) continue;  // gone: its rows will be found missing
        result.unreadableDirs.insert(rel);
        if (rel.isEmpty()) result.ok = false;
        continue;
      }
    }

    int dirFd = -1;
    const std::optional<std::vector<Entry>> entries = listFolder(abs, dirFd);
    if (!entries) {
      result.unreadableDirs.insert(rel);
      if (rel.isEmpty()) result.ok = false;
      continue;
    }
    if (!entries->empty()) result.listedDirs.insert(rel);

    for (const Entry& entry : *entries) {
      const QString relPath = childPath(rel, entry.name);
      EntryType type = entry.type;
      struct stat st {};
      bool statDone = false;
      int statErrno = 0;
      const auto statEntry = [&] {
        if (statDone) return;
        statDone = true;
        if (::fstatat(dirFd, QFile::encodeName(entry.name).constData(), &st, AT_SYMLINK_NOFOLLOW) !=
            0) {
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
        if (whole && !isSkippedFolderName(entry.name)) work.append(relPath);
        continue;
      }
      if (type == EntryType::other) continue;

      // A regular file (or one whose type could not be read).
      if (type == EntryType::file) {
        if (std::optional<QString> target = placeholderTarget(entry.name)) {
          result.placeholderFiles.insert(childPath(rel, *target));
        }
      }
      if (!isMediaFileName(entry.name)) continue;
      statEntry();
      if (statErrno != 0) {
        // Vanished since the listing: gone. Anything else (permission, I/O): unknown, so its
        // row must stay as it is rather than be taken for a deleted file.
        if (statErrno != ENOENT) result.unreadableFiles.insert(relPath);
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1000000;
      result.files.push_back({relPath, qint64(st.st_size), ms / 1000});
    }
    if (dirFd >= 0) ::close(dirFd);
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
