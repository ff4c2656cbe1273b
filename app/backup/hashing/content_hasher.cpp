/*
 * A file hash is asked of the host channel first and, when the channel has no handler, computed on
 * the global thread pool. The two file methods describe their work twice, once as channel
 * arguments and once as a fallback closure, and hashOnHost decides which of them runs. The calls
 * share hostAvailable_: the first unhandled call clears it, and later ones go straight to the
 * fallback.
 */
#include "app/backup/hashing/content_hasher.h"

#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

// The text is built from code_, so code_ must stay declared before what_: members are initialised
// in declaration order. Keeping the bytes in what_ gives what() a pointer that lasts as long as
// the exception.
MediaHashException::MediaHashException(QString code)
    : code_(std::move(code)), what_(text().toUtf8()) {}

QString MediaHashException::text() const {
  return QStringLiteral("MediaHashException(") + code_ + u')';
}

ContentHasher::ContentHasher(engine::ChannelRegistry* registry) : channel_(kChannel, registry) {}

QCoro::Task<QString> ContentHasher::hashFileSha256(QString path) {
  auto hashing = hashOnHost(QStringLiteral("sha256"), QVariantMap{{QStringLiteral("path"), path}},
                            [path] { return hashFileLocally(LocalDigest::sha256, path, 0, {}); });
  auto hashingResult = co_await std::move(hashing);
  co_return hashingResult;
}

QCoro::Task<QString> ContentHasher::hashRangeMd5(QString path, qint64 offset, qint64 length) {
  const QVariantMap arguments{{QStringLiteral("path"), path},
                              {QStringLiteral("offset"), offset},
                              {QStringLiteral("length"), length}};
  auto hashing = hashOnHost(QStringLiteral("md5"), arguments, [path, offset, length] {
    return hashFileLocally(LocalDigest::md5, path, offset, length);
  });
  auto hashingResult = co_await std::move(hashing);
  co_return hashingResult;
}

QString ContentHasher::sha256OfBytes(const QByteArray& bytes) {
  return digestOfBytes(LocalDigest::sha256, bytes);
}

QCoro::Task<QString> ContentHasher::hashOnHost(QString method, QVariantMap arguments,
                                               std::function<QCoro::Task<QString>()> fallback) {
  core::assertUiThread("ContentHasher::hashOnHost");
  if (hostAvailable_) {
    auto calling = channel_.invokeMethod(method, arguments);
    const engine::MethodReply reply = co_await std::move(calling);
    // An error from the host is final and is not retried locally; only a reply that is neither an
    // error nor a success reaches the fallback.
    if (reply.isError()) throw MediaHashException(reply.errorCode());
    if (reply.isSuccess()) {
      const QString text =
          reply.value().typeId() == QMetaType::QString ? reply.value().toString() : QString();
      // A success whose value is not a string ends up here as empty text, so it fails instead of
      // passing for a digest.
      if (text.isEmpty()) throw MediaHashException(QStringLiteral("io"));
      co_return text;
    }
    // No handler for the channel: the host cannot hash, now or later.
    hostAvailable_ = false;
  }
  std::optional<QString> local;
  try {
    auto hashing = fallback();
    QString hashed = co_await std::move(hashing);
    local = hashed;
  } catch (...) {
  }
  // The cause is dropped: a missing file that digestOfFileRange reports as "not_found" leaves here
  // as "io".
  if (!local) throw MediaHashException(QStringLiteral("io"));
  const QString digest = *local;
  co_return digest;
}

QCoro::Task<QString> hashFileLocally(LocalDigest digest, QString path, qint64 offset,
                                     std::optional<qint64> length) {
  // The closure holds its own copies, so the worker reads nothing from this coroutine's frame.
  auto running = core::runIn(QThreadPool::globalInstance(), [digest, path, offset, length] {
    return digestOfFileRange(digest, path, offset, length);
  });
  auto runningResult = co_await std::move(running);
  co_return runningResult;
}

}  // namespace vellora::backup
