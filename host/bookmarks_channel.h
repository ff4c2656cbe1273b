#pragma once

#include "engine/method_channel.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace vellora::host {

// "vellora/bookmarks": folder bookmarks. "create" makes bookmark bytes for a folder,
// "resolve" finds the folder again, "startAccess" and "stopAccess" keep the set of folders
// under access. Owned by the main window; calls arrive on the UI thread. The file-system work
// of "create", "resolve" and "startAccess" (stat and directory listings, which a mount that
// stopped answering can hold for good) runs on a thread of its own per call; its answer and
// the state it changes come back through the UI thread. "stopAccess" and bad arguments are
// answered before `handle` returns. A call still out when the channel goes is answered
// "no_reply". Nothing is kept across runs.
class BookmarksChannel {
 public:
  BookmarksChannel();
  ~BookmarksChannel();
  BookmarksChannel(const BookmarksChannel&) = delete;
  BookmarksChannel& operator=(const BookmarksChannel&) = delete;

  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

 private:
  struct Mailbox;
  // Runs `work` on a thread of its own, then `done` on the UI thread if this channel is
  // still there.
  void offThread(std::function<QVariant()> work, std::function<void(const QVariant&)> done);

  // Folder path → the folder "resolve" found for it; replaced by each resolve, never removed.
  QHash<QString, QString> resolved_;
  // Paths whose access was started and not yet stopped: a set, not a counter.
  QSet<QString> accessing_;
  std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace vellora::host
