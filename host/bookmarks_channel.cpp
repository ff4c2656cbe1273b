/*
 * Answers the app's folder bookmark calls. `handle` checks the arguments on the UI thread and
 * gives the disk work to `offThread`, whose worker runs on copies of the arguments. The outcome is
 * then queued to the mailbox's receiver, where the state is changed and the reply sent.
 * `resolved_` and `accessing_` are thus touched on the UI thread only and need no lock. A path
 * must have come out of "resolve" before "startAccess" can grant it.
 */
#include "host/bookmarks_channel.h"

#include "host/bookmarks/folder_bookmark.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <thread>

namespace vellora::host {
namespace {

using engine::Value;

// Compares the exact type: a number sent as "path" does not pass, though QVariant could turn it
// into text.
bool isType(const Value& value, QMetaType::Type type) {
  return value.metaType().id() == type;
}

}  // namespace

// Where worker threads post their answers: a receiver on the UI thread that the channel
// deletes when it goes (Qt then drops what was posted to it and not yet run).
struct BookmarksChannel::Mailbox {
  std::mutex mutex;
  QObject* receiver = nullptr;
};

BookmarksChannel::BookmarksChannel() : mailbox_(std::make_shared<Mailbox>()) {
  // Has no parent, so the destructor must delete it; queued answers run on the thread that made
  // it.
  mailbox_->receiver = new QObject();
}

BookmarksChannel::~BookmarksChannel() {
  // A worker that held the lock first has already posted, and its answer goes with the receiver; a
  // later one finds null and drops its answer.
  const std::lock_guard lock(mailbox_->mutex);
  delete std::exchange(mailbox_->receiver, nullptr);
}

void BookmarksChannel::offThread(std::function<QVariant()> work,
                                 std::function<void(const QVariant&)> done) {
  // The thread shares the mailbox, not the channel, so it may outlive the channel. `work` runs
  // before the lock is taken, so a slow disk does not hold up the destructor.
  std::thread([mailbox = mailbox_, work = std::move(work), done = std::move(done)]() mutable {
    const QVariant outcome = work();
    const std::lock_guard lock(mailbox->mutex);
    if (!mailbox->receiver) return;
    QMetaObject::invokeMethod(
        mailbox->receiver, [done = std::move(done), outcome] { done(outcome); },
        Qt::QueuedConnection);
  }).detach();
}

void BookmarksChannel::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  // Arguments that are not a map count as an empty map, so each method below answers as it does
  // for missing ones.
  const QVariantMap args =
      isType(call.arguments, QMetaType::QVariantMap) ? call.arguments.toMap() : QVariantMap();
  const Value pathValue = args.value(QStringLiteral("path"));
  const bool hasPath = isType(pathValue, QMetaType::QString);
  const QString path = hasPath ? pathValue.toString() : QString();

  if (call.method == QLatin1String("create")) {
    if (path.isEmpty()) return result.error(QStringLiteral("args"));
    offThread(
        [path]() -> QVariant {
          const auto made = bookmarks::createBookmark(path);
          if (const auto* error = std::get_if<bookmarks::BookmarkError>(&made)) {
            // A failed system call with errno 2 becomes the text "posix 2".
            return QStringLiteral("%1 %2").arg(error->domain).arg(error->code);
          }
          return std::get<QByteArray>(made);
        },
        [result](const QVariant& outcome) {
          // A failure comes back as its message (text), the bookmark as bytes.
          if (outcome.typeId() == QMetaType::QString) {
            return result.error(QStringLiteral("create"), outcome.toString());
          }
          result.success(outcome.toByteArray());
        });
    return;
  }

  if (call.method == QLatin1String("resolve")) {
    const Value bytes = args.value(QStringLiteral("bytes"));
    if (!isType(bytes, QMetaType::QByteArray)) return result.error(QStringLiteral("args"));
    offThread(
        [bytes = bytes.toByteArray()]() -> QVariant {
          const auto found = bookmarks::resolveBookmark(bytes);
          if (const auto* error = std::get_if<bookmarks::BookmarkError>(&found)) {
            // Not an error reply: the app tells a failed resolution by the missing "path".
            return QVariantMap{{QStringLiteral("error"), error->domain},
                               {QStringLiteral("code"), error->code}};
          }
          const auto& folder = std::get<bookmarks::ResolvedFolder>(found);
          return QVariantMap{{QStringLiteral("path"), folder.path},
                             {QStringLiteral("stale"), folder.stale}};
        },
        [this, result](const QVariant& outcome) {
          const QVariantMap answer = outcome.toMap();
          if (answer.contains(QStringLiteral("path"))) {
            const QString found = answer.value(QStringLiteral("path")).toString();
            // The key is the path found, not the one recorded: when the folder of /a/old is found
            // at /a/new, this entry lets /a/new be started, not /a/old.
            resolved_.insert(found, found);
          }
          result.success(answer);
        });
    return;
  }

  if (call.method == QLatin1String("startAccess")) {
    if (!hasPath) return result.success(false);
    const auto held = resolved_.constFind(path);
    if (held == resolved_.cend()) return result.success(false);
    if (accessing_.contains(path)) return result.success(true);
    offThread([folder = held.value()]() -> QVariant { return bookmarks::canAccessFolder(folder); },
              [this, path, result](const QVariant& outcome) {
                const bool granted = outcome.toBool();
                // A refused path is not kept, so the next start checks the disk again.
                if (granted) accessing_.insert(path);
                result.success(granted);
              });
    return;
  }

  if (call.method == QLatin1String("stopAccess")) {
    // Access here is a check, not a held resource: ending it only forgets the path.
    if (hasPath) accessing_.remove(path);
    return result.success();
  }

  result.notImplemented();
}

}  // namespace vellora::host
