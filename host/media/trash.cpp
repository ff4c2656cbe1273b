#include "host/media/file_operations.h"
#include "host/media/no_replace_rename.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <variant>
#include <vector>

namespace vellora::host::media {
namespace {

// Tried names per trash before giving up ("photo.jpg", "photo.2.jpg", …).
constexpr int kMaxNameAttempts = 10000;

struct Trash {
  QByteArray root;    // holds files/ and info/
  QByteArray topdir;  // empty for the home trash: its info keeps absolute paths
};

QByteArray parentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash <= 0) return QByteArrayLiteral("/");
  return path.left(slash);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A real folder: not a link to one, which someone else could point elsewhere.
bool isRealFolder(const QByteArray& path, struct stat* out = nullptr) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (out) *out = st;
  return true;
}

bool ensureFolder(const QByteArray& path) {
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  return isRealFolder(path);
}

std::optional<QByteArray> canonical(const QByteArray& path) {
  char* resolved = ::realpath(path.constData(), nullptr);
  if (!resolved) return std::nullopt;
  QByteArray result(resolved);
  std::free(resolved);
  return result;
}

// The top folder of the mount that holds `folder` (canonical): the highest ancestor that
// is still on the same device.
QByteArray mountTop(const QByteArray& folder, dev_t device) {
  QByteArray current = folder;
  while (current != "/") {
    const QByteArray parent = parentOf(current);
    struct stat st {};
    if (::stat(parent.constData(), &st) != 0 || st.st_dev != device) break;
    current = parent;
  }
  return current;
}

QByteArray homeTrashRoot() {
  return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Trash"));
}

QByteArray uidText() {
  return QByteArray::number(static_cast<qulonglong>(::getuid()));
}

// "$topdir/.Trash/$uid" counts only when the administrator made ".Trash" a sticky real
// folder; otherwise anyone could have planted it to read what we trash.
std::optional<QByteArray> sharedTopdirTrash(const QByteArray& topdir, bool create) {
  struct stat st {};
  const QByteArray shared = joined(topdir, ".Trash");
  if (!isRealFolder(shared, &st) || !(st.st_mode & S_ISVTX)) return std::nullopt;
  const QByteArray mine = joined(shared, uidText());
  if (create ? !ensureFolder(mine) : !isRealFolder(mine)) return std::nullopt;
  return mine;
}

// "$topdir/.Trash-$uid" must be our own real folder.
std::optional<QByteArray> ownTopdirTrash(const QByteArray& topdir, bool create) {
  const QByteArray mine = joined(topdir, ".Trash-" + uidText());
  if (create && ::mkdir(mine.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  if (!isRealFolder(mine, &st) || st.st_uid != ::getuid()) return std::nullopt;
  return mine;
}

bool prepare(const Trash& trash) {
  return ensureFolder(trash.root) && ensureFolder(joined(trash.root, "files")) &&
         ensureFolder(joined(trash.root, "info"));
}

// The name of the n-th try ("photo.jpg", "photo.2.jpg", …), shortened in its stem when the
// record "<name>.trashinfo" would not fit in a file name.
QString numberedName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const bool hasSuffix = dot > 0;
  QString stem = hasSuffix ? name.left(dot) : name;
  const QString suffix = hasSuffix ? name.mid(dot) : QString();
  const QString number = n == 1 ? QString() : QLatin1Char('.') + QString::number(n);
  auto compose = [&]() { return hasSuffix ? stem + number + suffix : stem + number; };
  const qsizetype room = NAME_MAX - qsizetype(sizeof(".trashinfo") - 1);
  while (QFile::encodeName(compose()).size() > room && stem.size() > 1) {
    stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
  }
  return compose();
}

QByteArray trashInfo(const QByteArray& originalPath, const QByteArray& date) {
  const QByteArray encoded = QUrl::toPercentEncoding(QFile::decodeName(originalPath), "/");
  return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Reserves a name in `trash` by creating its .trashinfo exclusively, then moves the item
// into files/ under that name. Answers the new path, or the errno value of the failure.
std::variant<QByteArray, int> moveInto(const Trash& trash, const QByteArray& item,
                                       const QString& name, const QByteArray& original,
                                       const QByteArray& date) {
  QByteArray infoPath = original;
  if (!trash.topdir.isEmpty()) {
    // A volume's trash records paths relative to the volume, which may be mounted
    // elsewhere next time.
    infoPath =
        original.mid(trash.topdir.endsWith('/') ? trash.topdir.size() : trash.topdir.size() + 1);
  }
  const QByteArray info = trashInfo(infoPath, date);
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    const QByteArray candidate = QFile::encodeName(numberedName(name, n));
    const QByteArray infoFile = joined(joined(trash.root, "info"), candidate + ".trashinfo");
    const QByteArray target = joined(joined(trash.root, "files"), candidate);
    const int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    const bool written = writeAll(fd, info);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      ::unlink(infoFile.constData());
      return EIO;
    }
    const int error = renameNoReplace(item, target);
    if (error == 0) return target;
    ::unlink(infoFile.constData());
    // A leftover in files/ without its info holds this name: take the next one.
    if (error == EEXIST || error == ENOTEMPTY) continue;
    return error;
  }
  return EEXIST;
}

// One trash call over many items: what they share is worked out once (where the home trash
// is and its volume, the trashes made ready, the real path of each folder met, the deletion
// date of the current second), so an item costs little more than its record and its move.
class TrashRun {
 public:
  std::optional<QString> move(const QString& path);

 private:
  bool ready(const Trash& trash, bool again);
  std::optional<QByteArray> realFolder(const QByteArray& folder);
  const QByteArray& deletionDate();

  bool homeKnown_ = false;
  QByteArray home_;
  std::optional<dev_t> homeDevice_;
  QSet<QByteArray> prepared_;
  QHash<QByteArray, QByteArray> realFolders_;
  qint64 dateSecond_ = -1;
  QByteArray date_;
};

bool TrashRun::ready(const Trash& trash, bool again) {
  if (!again && prepared_.contains(trash.root)) return true;
  prepared_.remove(trash.root);
  if (!prepare(trash)) return false;
  prepared_.insert(trash.root);
  return true;
}

std::optional<QByteArray> TrashRun::realFolder(const QByteArray& folder) {
  const auto known = realFolders_.constFind(folder);
  if (known != realFolders_.cend()) return *known;
  std::optional<QByteArray> real = canonical(folder);
  if (real) realFolders_.insert(folder, *real);
  return real;
}

const QByteArray& TrashRun::deletionDate() {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (now != dateSecond_) {
    dateSecond_ = now;
    date_ = QDateTime::fromSecsSinceEpoch(now)
                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                .toLatin1();
  }
  return date_;
}

std::optional<QString> TrashRun::move(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString name = QFileInfo(absolute).fileName();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    return std::nullopt;
  }
  const QByteArray item = QFile::encodeName(absolute);
  struct stat st {};
  if (::lstat(item.constData(), &st) != 0) return std::nullopt;
  const std::optional<QByteArray> folder = realFolder(parentOf(item));
  if (!folder) return std::nullopt;
  const QByteArray original = joined(*folder, QFile::encodeName(name));

  // Answers the new path, or nullopt with `error` set. A trash made ready earlier in the
  // run that has gone since is made again, once.
  int error = 0;
  auto tryTrash = [&](const Trash& trash) -> std::optional<QString> {
    for (const bool again : {false, true}) {
      if (!ready(trash, again)) {
        error = EACCES;
        return std::nullopt;
      }
      const auto moved = moveInto(trash, item, name, original, deletionDate());
      if (const auto* target = std::get_if<QByteArray>(&moved)) return QFile::decodeName(*target);
      error = std::get<int>(moved);
      if (error != ENOENT) break;
    }
    return std::nullopt;
  };

  // Items of the home volume go to the home trash. Only a move that crosses devices (a
  // bind mount over the home volume) goes on to the volume's own trash.
  if (!homeKnown_) {
    homeKnown_ = true;
    home_ = homeTrashRoot();
    QDir().mkpath(QFile::decodeName(parentOf(home_)));
    struct stat homeStat {};
    if (::stat(parentOf(home_).constData(), &homeStat) == 0) homeDevice_ = homeStat.st_dev;
  }
  if (homeDevice_ && *homeDevice_ == st.st_dev) {
    if (auto trashed = tryTrash({home_, {}})) return trashed;
    if (error != EXDEV) return std::nullopt;
  }

  // The volume's trashes are made only when an item of that volume needs one.
  const QByteArray topdir = mountTop(*folder, st.st_dev);
  if (auto shared = sharedTopdirTrash(topdir, true)) {
    if (auto trashed = tryTrash({*shared, topdir})) return trashed;
  }
  if (auto own = ownTopdirTrash(topdir, true)) return tryTrash({*own, topdir});
  return std::nullopt;
}

}  // namespace

std::optional<QString> moveToTrash(const QString& path) {
  return TrashRun().move(path);
}

std::vector<std::optional<QString>> moveAllToTrash(const QStringList& paths) {
  TrashRun run;
  std::vector<std::optional<QString>> moved;
  moved.reserve(std::size_t(paths.size()));
  for (const QString& path : paths) moved.push_back(run.move(path));
  return moved;
}

namespace {

// One restore call over many items: the real path of each trash folder met and the trashes
// known for each folder items go back to are looked up once; every item is still checked
// and moved on its own.
class RestoreRun {
 public:
  bool restore(const QString& from, const QString& to);

 private:
  std::optional<QByteArray> realFolder(const QByteArray& folder);
  const QList<QByteArray>& knownFilesFolders(const QString& to, const QByteArray& folder);

  QHash<QByteArray, std::optional<QByteArray>> realFolders_;
  QHash<QByteArray, QList<QByteArray>> knownByFolder_;
};

std::optional<QByteArray> RestoreRun::realFolder(const QByteArray& folder) {
  const auto known = realFolders_.constFind(folder);
  if (known != realFolders_.cend()) return *known;
  return *realFolders_.insert(folder, canonical(folder));
}

// The real paths of the "files" folders of the trashes an item going back to `to` (whose
// folder is `folder`) may come from.
const QList<QByteArray>& RestoreRun::knownFilesFolders(const QString& to,
                                                       const QByteArray& folder) {
  const auto found = knownByFolder_.constFind(folder);
  if (found != knownByFolder_.cend()) return *found;
  QList<QByteArray> known;
  for (const QString& files : trashFilesFolders(to)) {
    if (std::optional<QByteArray> real = canonical(QFile::encodeName(files))) known << *real;
  }
  return *knownByFolder_.insert(folder, known);
}

bool RestoreRun::restore(const QString& from, const QString& to) {
  if (from.isEmpty() || to.isEmpty()) return false;
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  // Both ends name their item directly: no "..", ".", empty or trailing-slash last part, and
  // absolute paths only, so the checks below see the folders the move will really use.
  const auto lastPart = [](const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); };
  const auto plainPath = [&](const QByteArray& path) {
    if (!path.startsWith('/')) return false;
    for (const QByteArray& part : path.split('/').mid(1)) {
      if (part.isEmpty() || part == "." || part == "..") return false;
    }
    return true;
  };
  if (!plainPath(source) || !plainPath(target)) return false;
  const QByteArray name = lastPart(source);
  const QByteArray targetName = lastPart(target);

  // The item must sit directly in the "files" folder of a trash this host knows for the
  // place it goes back to; its record is that trash's "info/<name>.trashinfo" and no other.
  const std::optional<QByteArray> sourceFolder = realFolder(parentOf(source));
  if (!sourceFolder) return false;
  QByteArray trashRoot;
  for (const QByteArray& known : knownFilesFolders(to, parentOf(target))) {
    if (known == *sourceFolder) {
      trashRoot = parentOf(known);
      break;
    }
  }
  if (trashRoot.isEmpty()) return false;

  // Both folders are opened without following a final link, and the move is made relative
  // to them, so a link planted at the destination's folder cannot redirect it.
  const auto openFolder = [](const QByteArray& path) {
    return ::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  };
  const int filesFd = openFolder(joined(trashRoot, "files"));
  const int targetFd = openFolder(parentOf(target));
  const auto closeBoth = [&]() {
    if (filesFd >= 0) ::close(filesFd);
    if (targetFd >= 0) ::close(targetFd);
  };
  if (filesFd < 0 || targetFd < 0) {
    closeBoth();
    return false;
  }
  struct stat st {};
  // Anything at the target, a dangling link included, stays untouched.
  const bool free =
      ::fstatat(targetFd, targetName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  const bool moved =
      free && renameNoReplaceAt(filesFd, name.constData(), targetFd, targetName.constData()) == 0;
  closeBoth();
  if (!moved) return false;

  // The item is back: only now may its record in the trash go.
  const int infoFd = openFolder(joined(trashRoot, "info"));
  if (infoFd >= 0) {
    ::unlinkat(infoFd, (name + ".trashinfo").constData(), 0);
    ::close(infoFd);
  }
  return true;
}

}  // namespace

bool restoreFromTrash(const QString& from, const QString& to) {
  return RestoreRun().restore(from, to);
}

std::vector<bool> restoreAllFromTrash(const std::vector<std::pair<QString, QString>>& items) {
  RestoreRun run;
  std::vector<bool> back;
  back.reserve(items.size());
  for (const auto& [from, to] : items) back.push_back(run.restore(from, to));
  return back;
}

QStringList trashFilesFolders(const QString& formerPath) {
  QStringList folders;
  auto add = [&folders](const QByteArray& root) {
    const QByteArray files = joined(root, "files");
    const QString decoded = QFile::decodeName(files);
    if (isRealFolder(files) && !folders.contains(decoded)) folders.append(decoded);
  };
  add(homeTrashRoot());

  // The volume is the one of the nearest ancestor that still exists.
  QByteArray probe = QFile::encodeName(QDir::cleanPath(QFileInfo(formerPath).absoluteFilePath()));
  struct stat st {};
  while (::stat(probe.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (probe == "/") return folders;
    probe = parentOf(probe);
  }
  const std::optional<QByteArray> folder = canonical(probe);
  if (!folder) return folders;
  const QByteArray topdir = mountTop(*folder, st.st_dev);
  if (auto shared = sharedTopdirTrash(topdir, false)) add(*shared);
  if (auto own = ownTopdirTrash(topdir, false)) add(*own);
  return folders;
}

int renameNoReplace(const QByteArray& from, const QByteArray& to) {
  return renameNoReplaceAt(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

int renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to) {
  if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // The filesystem does not know the flag. A hard link refuses to replace too; folders
  // cannot be linked, and a plain rename could replace an empty folder, so they fail.
  struct stat st {};
  if (::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return error;
  if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return errno;
  if (::unlinkat(fromFolder, from, 0) != 0) {
    const int unlinkError = errno;
    ::unlinkat(toFolder, to, 0);
    return unlinkError;
  }
  return 0;
}

}  // namespace vellora::host::media
