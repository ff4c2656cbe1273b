#include "host/bookmarks_channel.h"

#include "host/bookmarks/folder_bookmark.h"

namespace vellora::host {
namespace {

using engine::Value;

bool isType(const Value& value, QMetaType::Type type) {
  return value.metaType().id() == type;
}

}  // namespace

void BookmarksChannel::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  const QVariantMap args =
      isType(call.arguments, QMetaType::QVariantMap) ? call.arguments.toMap() : QVariantMap();
  const Value pathValue = args.value(QStringLiteral("path"));
  const bool hasPath = isType(pathValue, QMetaType::QString);
  const QString path = hasPath ? pathValue.toString() : QString();

  if (call.method == QLatin1String("create")) {
    if (path.isEmpty()) return result.error(QStringLiteral("args"));
    const auto made = bookmarks::createBookmark(path);
    if (const auto* error = std::get_if<bookmarks::BookmarkError>(&made)) {
      return result.error(QStringLiteral("create"),
                          QStringLiteral("%1 %2").arg(error->domain).arg(error->code));
    }
    return result.success(std::get<QByteArray>(made));
  }

  if (call.method == QLatin1String("resolve")) {
    const Value bytes = args.value(QStringLiteral("bytes"));
    if (!isType(bytes, QMetaType::QByteArray)) return result.error(QStringLiteral("args"));
    const auto found = bookmarks::resolveBookmark(bytes.toByteArray());
    if (const auto* error = std::get_if<bookmarks::BookmarkError>(&found)) {
      // Not an error reply: the app tells a failed resolution by the missing "path".
      return result.success(QVariantMap{{QStringLiteral("error"), error->domain},
                                        {QStringLiteral("code"), error->code}});
    }
    const auto& folder = std::get<bookmarks::ResolvedFolder>(found);
    resolved_.insert(folder.path, folder.path);
    return result.success(QVariantMap{{QStringLiteral("path"), folder.path},
                                      {QStringLiteral("stale"), folder.stale}});
  }

  if (call.method == QLatin1String("startAccess")) {
    if (!hasPath) return result.success(false);
    const auto held = resolved_.constFind(path);
    if (held == resolved_.cend()) return result.success(false);
    if (accessing_.contains(path)) return result.success(true);
    const bool granted = bookmarks::canAccessFolder(held.value());
    if (granted) accessing_.insert(path);
    return result.success(granted);
  }

  if (call.method == QLatin1String("stopAccess")) {
    // Access here is a check, not a held resource: ending it only forgets the path.
    if (hasPath) accessing_.remove(path);
    return result.success();
  }

  result.notImplemented();
}

}  // namespace vellora::host
