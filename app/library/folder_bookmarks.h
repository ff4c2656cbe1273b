#pragma once

#include "app/core/value.h"
#include "engine/method_channel.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <tuple>

namespace vellora::library {

// A bookmark could not be made for a folder. The message is the host's error code, "empty"
// when the host gave no bytes, or "no_channel" when no host answers the channel.
class FolderBookmarkException : public std::runtime_error {
 public:
  explicit FolderBookmarkException(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }
  // "FolderBookmarkException(<message>)"
  QString toString() const { return QStringLiteral("FolderBookmarkException(") + message_ + u')'; }

 private:
  QString message_;
};

// Where a bookmark leads now: the folder's current path, and whether the bookmark should be
// made again (the folder moved or changed its name).
struct ResolvedBookmark {
  QString path;  // never empty
  bool stale = false;

  auto fields() const { return std::tie(path, stale); }
  VELLORA_VALUE(ResolvedBookmark)
};

// The app's side of "vellora/bookmarks": bookmark bytes for a folder, and back. The bytes are
// opaque here: stored with the root and handed back unchanged.
//
// Holds the registry, which must outlive it. Call from the UI thread; several calls may be
// outstanding at once. Error replies never reach the user: creation turns them into
// FolderBookmarkException, the other calls into none or false. A reply of another type than
// expected throws HostReplyError.
class FolderBookmarks {
 public:
  static inline const QString kChannel = QStringLiteral("vellora/bookmarks");

  explicit FolderBookmarks(engine::ChannelRegistry* channels);
  FolderBookmarks(const FolderBookmarks&) = delete;
  FolderBookmarks& operator=(const FolderBookmarks&) = delete;

  // Throws FolderBookmarkException when the host cannot make one.
  QCoro::Task<QByteArray> create(QString path);
  // None when the host cannot resolve the bytes (its failure map has no "path").
  QCoro::Task<std::optional<ResolvedBookmark>> resolve(QByteArray bookmark);
  // Whether the host holds the folder open for reading; false on any failure.
  QCoro::Task<bool> startAccess(QString path);
  // Failures are ignored.
  QCoro::Task<> stopAccess(QString path);

 private:
  engine::MethodChannel channel_;
};

}  // namespace vellora::library
