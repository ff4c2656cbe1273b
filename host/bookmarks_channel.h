#pragma once

#include "engine/method_channel.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace vellora::host {

// "vellora/bookmarks": folder bookmarks. Owned by the main window; UI thread only.
class BookmarksChannel {
 public:
  BookmarksChannel() = default;
  BookmarksChannel(const BookmarksChannel&) = delete;
  BookmarksChannel& operator=(const BookmarksChannel&) = delete;

  void handle(const engine::MethodCall& call, const engine::MethodResult& result);

 private:
  QHash<QString, QString> resolved_;  // bookmark path → resolved folder path
  QSet<QString> accessed_;
};

}  // namespace vellora::host
