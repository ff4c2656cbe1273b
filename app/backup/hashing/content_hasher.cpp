#include "app/backup/hashing/content_hasher.h"

#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

MediaHashException::MediaHashException(QString code)
    : code_(std::move(code)), what_(text().toUtf8()) {}

QString MediaHashException::text() const {
  return QStringLiteral("MediaHashException(") + code_ + u')';
}

ContentHasher::ContentHasher(engine::ChannelRegistry* registry) : channel_(kChannel, registry) {}

QCoro::Task<QString> ContentHasher::hashFileSha256(QString path) {
  auto hashing = hashOnHost(QStringLiteral("sha256"), QVariantMap{{QStringLiteral("path"), path}},
                            [path] { return hashFileLocally(LocalDigest::sha256, path, 0, {}); });
  co_return co_await hashing;
}

QCoro::Task<QString> ContentHasher::hashRangeMd5(QString path, qint64 offset, qint64 length) {
  const QVariantMap arguments{{QStringLiteral("path"), path},
                              {QStringLiteral("offset"), offset},
                              {QStringLiteral("length"), length}};
  auto hashing = hashOnHost(QStringLiteral("md5"), arguments, [path, offset, length] {
    return hashFileLocally(LocalDigest::md5, path, offset, length);
  });
  co_return co_await hashing;
}

QString ContentHasher::sha256OfBytes(const QByteArray& bytes) {
  return digestOfBytes(LocalDigest::sha256, bytes);
}

QCoro::Task<QString> ContentHasher::hashOnHost(QString method, QVariantMap arguments,
                                               std::function<QCoro::Task<QString>()> fallback) {
  core::assertUiThread("ContentHasher::hashOnHost");
  if (hostAvailable_) {
    auto calling = channel_.invokeMethod(method, arguments);
    const engine::MethodReply reply = co_await calling;
    if (reply.isError()) throw MediaHashException(reply.errorCode());
    if (reply.isSuccess()) {
      const QString text =
          reply.value().typeId() == QMetaType::QString ? reply.value().toString() : QString();
      if (text.isEmpty()) throw MediaHashException(QStringLiteral("io"));
      co_return text;
    }
    // No handler for the channel: the host cannot hash, now or later.
    hostAvailable_ = false;
  }
  std::optional<QString> local;
  try {
    auto hashing = fallback();
    local = co_await hashing;
  } catch (...) {
  }
  if (!local) throw MediaHashException(QStringLiteral("io"));
  co_return *local;
}

QCoro::Task<QString> hashFileLocally(LocalDigest digest, QString path, qint64 offset,
                                     std::optional<qint64> length) {
  auto running = core::runIn(QThreadPool::globalInstance(), [digest, path, offset, length] {
    return digestOfFileRange(digest, path, offset, length);
  });
  co_return co_await running;
}

}  // namespace vellora::backup
