/*
 * Wraps four calls on one host channel, each sending a map with a single argument and checking the
 * type of the reply before using it. Only creation tells its caller why it failed; resolving and
 * starting access fold error replies into none or false, and stopping access drops the reply. The
 * bytes that create() returns are what resolve() takes later.
 */
#include "app/library/folder_bookmarks.h"

#include "app/library/host_reply.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace vellora::library {

// In the coroutines below every awaited task is named first: GCC 12 destroys temporaries of
// a co_await expression twice.

FolderBookmarks::FolderBookmarks(engine::ChannelRegistry* channels)
    : channel_(kChannel, channels) {}

QCoro::Task<QByteArray> FolderBookmarks::create(QString path) {
  auto call = channel_.invokeMethod(u"create"_s, QVariantMap{{u"path"_s, path}});
  const engine::MethodReply reply = co_await std::move(call);
  // Tested apart from an error reply, so the caller can tell a host that does not answer this
  // method from one that refused the folder.
  if (reply.isNotImplemented()) throw FolderBookmarkException(u"no_channel"_s);
  if (reply.isError()) throw FolderBookmarkException(reply.errorCode());
  const auto bytes = expectReply(reply.value(), ReplyType::bytes, u"bookmarks.create"_s);
  // Empty bytes are refused here, so a bookmark that is returned always has content.
  if (!bytes || bytes->toByteArray().isEmpty()) throw FolderBookmarkException(u"empty"_s);
  co_return bytes->toByteArray();
}

QCoro::Task<std::optional<ResolvedBookmark>> FolderBookmarks::resolve(QByteArray bookmark) {
  auto call = channel_.invokeMethod(u"resolve"_s, QVariantMap{{u"bytes"_s, bookmark}});
  const engine::MethodReply reply = co_await std::move(call);
  if (!reply.isSuccess()) co_return std::nullopt;
  const auto map = expectReply(reply.value(), ReplyType::map, u"bookmarks.resolve"_s);
  if (!map) co_return std::nullopt;
  const QVariantMap answer = map->toMap();
  // The fields come untyped from the host, so the type is tested before the conversion; otherwise
  // a number would pass as a path through toString().
  const QVariant path = answer.value(u"path"_s);
  // The host's failure map ({"error", "code"}) has no path.
  if (path.typeId() != QMetaType::QString || path.toString().isEmpty()) co_return std::nullopt;
  const QVariant stale = answer.value(u"stale"_s);
  // A missing or non-boolean "stale" counts as false: the path is still used, and no renewal is
  // asked for.
  co_return ResolvedBookmark{path.toString(), stale.typeId() == QMetaType::Bool && stale.toBool()};
}

QCoro::Task<bool> FolderBookmarks::startAccess(QString path) {
  auto call = channel_.invokeMethod(u"startAccess"_s, QVariantMap{{u"path"_s, path}});
  const engine::MethodReply reply = co_await std::move(call);
  if (!reply.isSuccess()) co_return false;
  const auto granted = expectReply(reply.value(), ReplyType::boolean, u"bookmarks.startAccess"_s);
  // A success reply without a value also counts as not granted.
  co_return granted && granted->toBool();
}

QCoro::Task<> FolderBookmarks::stopAccess(QString path) {
  auto call = channel_.invokeMethod(u"stopAccess"_s, QVariantMap{{u"path"_s, path}});
  co_await std::move(call);  // failures are of no interest here
}

}  // namespace vellora::library
