#pragma once

#include "app/core/stream.h"
#include "app/library/folder_watcher.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

class QObject;

namespace vellora::library {

// A folder could not be watched at all (it is gone, or the system has no inotify instance
// left). The message names the call and the system's error.
class FolderWatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One inotify instance with one watch on every folder of a tree, skipped folder names
// (isSkippedFolderName) never entered. Symbolic links are not followed. Not thread-safe:
// one thread at a time drives it (the watcher's worker; tests drive it directly).
class InotifyTree {
 public:
  // What a watcher reports on its error stream. Each asks the library to look at the whole
  // root again: events were lost, a folder below it was moved away, or the folder itself
  // went away or was moved.
  static inline const QString kEventsLost = QStringLiteral("events_lost");
  static inline const QString kWatchLimit = QStringLiteral("watch_limit");
  static inline const QString kRootGone = QStringLiteral("root_gone");
  // A folder was moved away from where it was: its files left with it, unreported.
  static inline const QString kFolderMovedAway = QStringLiteral("folder_moved_away");

  struct Sink {
    std::function<void(const QString& path)> event;
    std::function<void(const QString& error)> error;
  };

  // Opens the instance and watches the root folder itself; throws FolderWatchError.
  explicit InotifyTree(const QString& rootPath);
  ~InotifyTree();
  InotifyTree(const InotifyTree&) = delete;
  InotifyTree& operator=(const InotifyTree&) = delete;

  int fd() const { return fd_; }
  int watchCount() const { return static_cast<int>(dirOfWatch_.size()); }

  // Watches every folder below the root. Files are the first scan's, except those changed
  // since the tree was made: a folder's changes before its watch is in place are seen only
  // so. Stops early when `stopping` becomes true.
  void watchExistingFolders(const Sink& sink, const std::atomic<bool>* stopping = nullptr);
  // Reads and handles what the instance holds now (the descriptor does not block); false
  // when nothing was waiting or the read failed.
  bool readEvents(const Sink& sink);
  // Handles raw inotify records as the kernel hands them out.
  void handleEvents(const char* data, std::size_t size, const Sink& sink);

 private:
  // Which files a walk of new watches reports.
  enum class Report { all, changedSinceStart };
  // Watches `relDir` and every folder below it, and reports the files found there that
  // `report` selects: they may have appeared before the folder's watch was in place.
  void watchTree(const QByteArray& relDir, Report report, const Sink& sink,
                 const std::atomic<bool>* stopping);
  void forgetTree(const QByteArray& relDir, bool removeWatches);
  QString absolutePath(const QByteArray& rel) const;
  void reportRootGone(const Sink& sink);

  QByteArray root_;  // encoded, without a trailing "/" (except for "/" itself)
  int fd_ = -1;
  int rootWatch_ = -1;
  qint64 startSecs_ = 0;  // wall time the tree was made, in whole seconds
  bool rootGoneReported_ = false;
  bool limitReported_ = false;
  QHash<int, QByteArray> dirOfWatch_;  // "" for the root
  QHash<QByteArray, int> watchOfDir_;
};

// The folder watcher of the desktop: an InotifyTree driven by its own thread, which adds
// the watches of a big tree without holding up the UI thread and posts what it reads back
// to the thread that made the watcher (which must run an event loop).
class InotifyFolderWatcher final : public FolderWatcher {
 public:
  // Throws FolderWatchError when the folder cannot be watched.
  explicit InotifyFolderWatcher(const QString& path);
  ~InotifyFolderWatcher() override;
  InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
  InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

  core::Stream<QString> events() const override { return outlets_->events.stream(); }
  core::Stream<QString> errors() const override { return outlets_->errors.stream(); }

 private:
  struct Outlets {
    core::Publisher<QString> events;
    core::Publisher<QString> errors;
  };
  void run();

  std::shared_ptr<Outlets> outlets_ = std::make_shared<Outlets>();
  std::unique_ptr<InotifyTree> tree_;
  QObject* context_ = nullptr;  // on the creating thread; carries the posted reports
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The factory the app hands the library service.
FolderWatcherFactory inotifyFolderWatchers();

}  // namespace vellora::library
