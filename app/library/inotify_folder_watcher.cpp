#include "app/library/inotify_folder_watcher.h"

#include "app/library/directory_walk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>

namespace vellora::library {
namespace {

// What a folder's watch listens for. Writes count when the file is closed (a copy in
// progress is seen at its start and at its end, not at every block); attribute changes
// cover a new modification time.
constexpr uint32_t kFolderMask = IN_CREATE | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

QByteArray joinRel(const QByteArray& dir, const QByteArray& name) {
  return dir.isEmpty() ? name : dir + '/' + name;
}

QString systemMessage(const char* call, int error) {
  return QString::fromLatin1(call) + QStringLiteral(": ") +
         QString::fromLocal8Bit(std::strerror(error));
}

bool isWithinRel(const QByteArray& rel, const QByteArray& dir) {
  return rel == dir || (rel.size() > dir.size() && rel.startsWith(dir) && rel[dir.size()] == '/');
}

}  // namespace

// ---- InotifyTree ----

InotifyTree::InotifyTree(const QString& rootPath) {
  QString clean = QDir::cleanPath(QFileInfo(rootPath).absoluteFilePath());
  root_ = QFile::encodeName(clean);
  // A second early: change times are kept in whole seconds on some file systems.
  startSecs_ = static_cast<qint64>(::time(nullptr)) - 1;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw FolderWatchError(systemMessage("inotify_init1", errno).toStdString());
  // The root may be a link to the folder (the walk lists it through the link too); links
  // below it are never followed.
  rootWatch_ = ::inotify_add_watch(fd_, root_.constData(), kFolderMask & ~IN_DONT_FOLLOW);
  if (rootWatch_ < 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw FolderWatchError(systemMessage("inotify_add_watch", error).toStdString());
  }
  dirOfWatch_.insert(rootWatch_, QByteArray());
  watchOfDir_.insert(QByteArray(), rootWatch_);
}

InotifyTree::~InotifyTree() {
  if (fd_ >= 0) ::close(fd_);
}

QString InotifyTree::absolutePath(const QByteArray& rel) const {
  if (rel.isEmpty()) return QFile::decodeName(root_);
  return QFile::decodeName(root_.endsWith('/') ? root_ + rel : root_ + '/' + rel);
}

void InotifyTree::reportRootGone(const Sink& sink) {
  if (rootGoneReported_) return;
  rootGoneReported_ = true;
  sink.error(kRootGone);
  // The watches left below it name paths that no longer hold.
  sink.error(FolderWatcher::kStopped);
}

void InotifyTree::watchExistingFolders(const Sink& sink, const std::atomic<bool>* stopping) {
  watchTree(QByteArray(), Report::changedSinceStart, sink, stopping);
}

void InotifyTree::watchTree(const QByteArray& relDir, Report report, const Sink& sink,
                            const std::atomic<bool>* stopping) {
  std::deque<QByteArray> work{relDir};
  while (!work.empty()) {
    if (stopping && stopping->load()) return;
    const QByteArray rel = work.front();
    work.pop_front();
    const QByteArray abs = QFile::encodeName(absolutePath(rel));
    if (!rel.isEmpty()) {
      const int wd = ::inotify_add_watch(fd_, abs.constData(), kFolderMask);
      if (wd < 0) {
        // ENOSPC: the user's watch limit is reached. Changes below this folder would go
        // unseen, so the library is told once and looks at the whole root instead.
        if (errno == ENOSPC && !limitReported_) {
          limitReported_ = true;
          sink.error(kWatchLimit);
        }
        continue;  // gone meanwhile, not a folder (any more), or not readable
      }
      // A folder moved within the tree keeps its watch; the newest name wins.
      if (const auto old = dirOfWatch_.constFind(wd); old != dirOfWatch_.constEnd()) {
        if (*old != rel) watchOfDir_.remove(*old);
      }
      dirOfWatch_.insert(wd, rel);
      watchOfDir_.insert(rel, wd);
    }
    DIR* dir = ::opendir(abs.constData());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      const QByteArray childRel = joinRel(rel, QByteArray(name));
      const QByteArray childAbs = abs.endsWith('/') ? abs + name : abs + '/' + name;
      unsigned char type = entry->d_type;
      struct stat st {};
      bool statted = false;
      if (type == DT_UNKNOWN) {
        if (::lstat(childAbs.constData(), &st) != 0) continue;
        statted = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        if (!isSkippedFolderName(QFile::decodeName(name))) work.push_back(childRel);
        continue;
      }
      if (report == Report::changedSinceStart) {
        if (!statted && ::lstat(childAbs.constData(), &st) != 0) continue;
        if (static_cast<qint64>(st.st_ctim.tv_sec) < startSecs_) continue;
      }
      sink.event(absolutePath(childRel));
    }
    ::closedir(dir);
  }
}

void InotifyTree::forgetTree(const QByteArray& relDir, bool removeWatches) {
  QList<QByteArray> gone;
  for (auto it = watchOfDir_.cbegin(); it != watchOfDir_.cend(); ++it) {
    if (!it.key().isEmpty() && isWithinRel(it.key(), relDir)) gone.append(it.key());
  }
  for (const QByteArray& rel : gone) {
    const int wd = watchOfDir_.take(rel);
    dirOfWatch_.remove(wd);
    if (removeWatches) ::inotify_rm_watch(fd_, wd);
  }
}

bool InotifyTree::readEvents(const Sink& sink) {
  alignas(inotify_event) char buffer[64 * 1024];
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return any;
    }
    any = true;
    handleEvents(buffer, static_cast<std::size_t>(got), sink);
  }
}

void InotifyTree::handleEvents(const char* data, std::size_t size, const Sink& sink) {
  std::size_t offset = 0;
  while (offset + sizeof(inotify_event) <= size) {
    inotify_event event{};
    std::memcpy(&event, data + offset, sizeof event);
    const char* namePtr = data + offset + sizeof(inotify_event);
    offset += sizeof(inotify_event) + event.len;
    if (offset > size) break;

    if (event.mask & IN_Q_OVERFLOW) {
      sink.error(kEventsLost);
      continue;
    }
    const auto dirIt = dirOfWatch_.constFind(event.wd);
    if (dirIt == dirOfWatch_.constEnd()) continue;  // a watch already let go
    const QByteArray dirRel = *dirIt;

    if (event.mask & IN_IGNORED) {
      if (event.wd == rootWatch_) reportRootGone(sink);
      watchOfDir_.remove(dirRel);
      dirOfWatch_.remove(event.wd);
      continue;
    }
    if (event.wd == rootWatch_ && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
      // Renamed, moved (to the trash, say) or deleted: the paths below no longer hold.
      reportRootGone(sink);
      continue;
    }
    if (event.len == 0) continue;  // a subfolder's own deletion or move: its parent tells

    const QByteArray name(namePtr, static_cast<qsizetype>(strnlen(namePtr, event.len)));
    const QByteArray rel = joinRel(dirRel, name);
    if (event.mask & IN_ISDIR) {
      if (isSkippedFolderName(QFile::decodeName(name))) continue;
      if (event.mask & IN_MOVED_FROM) {
        // Its files left with it and no event names them: only a look at the whole root
        // finds out which rows went (or where they went, for a move within the root).
        forgetTree(rel, true);
        sink.error(kFolderMovedAway);
      }
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) watchTree(rel, Report::all, sink, nullptr);
    }
    sink.event(absolutePath(rel));
  }
}

// ---- InotifyFolderWatcher ----

InotifyFolderWatcher::InotifyFolderWatcher(const QString& path)
    : tree_(std::make_unique<InotifyTree>(path)) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw FolderWatchError(systemMessage("eventfd", errno).toStdString());
  context_ = new QObject();
  thread_ = std::thread([this] { run(); });
}

InotifyFolderWatcher::~InotifyFolderWatcher() {
  stopping_.store(true);
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(wakeFd_);
  // Reports already posted find their outlets gone and do nothing. Later, not now: this may
  // run inside one of them.
  context_->deleteLater();
}

void InotifyFolderWatcher::run() {
  QStringList paths;
  QStringList errors;
  const InotifyTree::Sink sink{[&paths](const QString& path) { paths.append(path); },
                               [&errors](const QString& error) { errors.append(error); }};
  std::weak_ptr<Outlets> outlets = outlets_;
  auto post = [&] {
    if (paths.isEmpty() && errors.isEmpty()) return;
    QMetaObject::invokeMethod(
        context_,
        [outlets, paths = std::exchange(paths, {}), errors = std::exchange(errors, {})] {
          // Holding the outlets: a listener may destroy the watcher while we deliver.
          const std::shared_ptr<Outlets> live = outlets.lock();
          if (!live) return;
          for (const QString& path : paths) live->events.publish(path);
          for (const QString& error : errors) live->errors.publish(error);
        },
        Qt::QueuedConnection);
  };

  tree_->watchExistingFolders(sink, &stopping_);
  post();
  while (!stopping_.load()) {
    pollfd fds[2] = {{tree_->fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      sink.error(FolderWatcher::kStopped);
      post();
      break;
    }
    if (fds[1].revents) break;
    if (fds[0].revents) {
      tree_->readEvents(sink);
      post();
    }
  }
}

FolderWatcherFactory inotifyFolderWatchers() {
  return [](const QString& path) -> std::unique_ptr<FolderWatcher> {
    return std::make_unique<InotifyFolderWatcher>(path);
  };
}

}  // namespace vellora::library
