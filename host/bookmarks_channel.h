#pragma once

#include "engine/method_channel.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace vellora::host {

// "vellora/bookmarks": folder bookmarks. "create" makes bookmark bytes for a folder,
// "resolve" finds the folder again, "startAccess" and "stopAccess" keep the set of folders
// under access. Owned by the main window; UI thread only; every call is answered before
// `handle` returns. Nothing is kept across runs.
class BookmarksChannel {
 public:
  BookmarksChannel() = default;
  BookmarksChannel(const BookmarksChannel&) = delete;
  BookmarksChannel& operator=(const BookmarksChannel&) = delete;

  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

 private:
  // Folder path → the folder "resolve" found for it; replaced by each resolve, never removed.
  QHash<QString, QString> resolved_;
  // Paths whose access was started and not yet stopped: a set, not a counter.
  QSet<QString> accessing_;
};

}  // namespace vellora::host
