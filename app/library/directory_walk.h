#pragma once

#include "app/library/walked_file.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::library {

// A media file whose name the library cannot carry; `folder` is for log lines only (a name
// that is not UTF-8 shows with replacement characters).
struct UnnamedFile {
  QString folder;
  qint64 size = 0;
  qint64 mtime = 0;   // whole seconds
  QString extension;  // lower-case
};

// What one walk of a root found. A plain value, handed back by the background walk.
struct WalkResult {
  std::vector<WalkedFile> files;  // media files, in the order found
  // False when the root folder does not exist or its own listing failed.
  bool ok = true;
  QSet<QString> unreadableDirs;    // folders whose listing failed ("" for the root)
  QSet<QString> listedDirs;        // folders listed with at least one entry
  QSet<QString> placeholderFiles;  // media files present only as cloud-drive placeholders
  // Media files that were listed but whose status could not be read (not "does not exist").
  QSet<QString> unreadableFiles;
  // Media files the library cannot name: a name that is not valid UTF-8, or a path longer
  // than the system takes. They are counted, never turned into a path (which would name
  // another file), and their size and time let a row that was renamed to one be kept.
  std::vector<UnnamedFile> unnamedFiles;

  // The root was listed without a single entry (an absent volume's mount point looks so).
  bool rootLooksEmpty() const { return ok && !listedDirs.contains(QString()); }
};

// A folder that neither walks nor watchers enter: hidden ("." first), "@eaDir" (a NAS's
// thumbnail folder) and bundles (".app", ".photoslibrary", any case).
bool isSkippedFolderName(QStringView name);

// Walks `rootPath` synchronously: the whole tree breadth first when `subpaths` is none, or
// only the direct entries of the given relative folders. Symbolic links are never followed;
// a whole walk skips hidden folders, "@eaDir" and bundles (".app", ".photoslibrary"). Only
// regular media files whose status can be read are kept. Any thread.
//
// A file whose status fails for a reason other than "does not exist" (permission, I/O) goes
// into `unreadableFiles`, so that its row is left alone rather than taken for a deleted file.
WalkResult walkRoot(const QString& rootPath, const std::optional<QStringList>& subpaths);

// Runs walkRoot on a one-shot background thread and completes, on the awaiting thread,
// with its result.
QCoro::Task<WalkResult> walkRootInBackground(QString rootPath, std::optional<QStringList> subpaths);

// The walk as the scanner takes it (tests hand in their own).
using WalkFunction =
    std::function<QCoro::Task<WalkResult>(QString rootPath, std::optional<QStringList> subpaths)>;

}  // namespace vellora::library
