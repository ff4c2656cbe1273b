#include "host/backup_channel.h"

#include "host/backup/file_hash.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <limits>

namespace vellora::host {

namespace {

std::atomic<QThreadPool*> hashQueue{nullptr};

// A value of "offset" or "length" that is not a number counts as absent; a number is read as
// a 64-bit signed integer. Answers false for a number that has no such form.
bool readInteger(const QVariantMap& arguments, const QString& key, qint64 fallback, qint64* out) {
  const QVariant value = arguments.value(key);
  switch (value.typeId()) {
    case QMetaType::LongLong:
      *out = value.toLongLong();
      return true;
    case QMetaType::Double: {
      const double number = std::trunc(value.toDouble());
      if (!std::isfinite(number) || number < -9.2233720368547758e18 ||
          number >= 9.2233720368547758e18) {
        return false;
      }
      *out = static_cast<qint64>(number);
      return true;
    }
    default:
      *out = fallback;
      return true;
  }
}

// Replies on the UI thread, never from the hashing pool.
void replyOnMainThread(const engine::MethodResult& result, engine::MethodReply reply) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    result.reply(std::move(reply));
    return;
  }
  QMetaObject::invokeMethod(
      app, [result, reply = std::move(reply)]() { result.reply(reply); }, Qt::QueuedConnection);
}

}  // namespace

QThreadPool* BackupChannel::queue() {
  // Made once, thread-safely, and never torn down: jobs may still be running at exit.
  static QThreadPool* const pool = [] {
    auto* created = new QThreadPool();
    created->setObjectName(QStringLiteral("com.harlowick.vellora.backup.hash"));
    // Hashing is background work; it yields to the media and UI work where the system can.
    created->setThreadPriority(QThread::LowPriority);
    hashQueue.store(created);
    return created;
  }();
  return pool;
}

QThreadPool* BackupChannel::existingQueue() {
  return hashQueue.load();
}

void BackupChannel::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  backup::Digest digest;
  if (call.method == QLatin1String("sha256")) {
    digest = backup::Digest::sha256;
  } else if (call.method == QLatin1String("md5")) {
    digest = backup::Digest::md5;
  } else {
    result.notImplemented();
    return;
  }
  const auto refuse = [&result] { result.error(QStringLiteral("arguments")); };
  if (call.arguments.typeId() != QMetaType::QVariantMap) return refuse();
  const QVariantMap arguments = call.arguments.toMap();
  const QVariant pathValue = arguments.value(QStringLiteral("path"));
  if (pathValue.typeId() != QMetaType::QString) return refuse();
  qint64 offset = 0;
  qint64 length = -1;
  if (digest == backup::Digest::md5) {
    if (!readInteger(arguments, QStringLiteral("offset"), 0, &offset) ||
        !readInteger(arguments, QStringLiteral("length"), -1, &length)) {
      return refuse();
    }
    // A range cannot start before the file does.
    if (offset < 0) return refuse();
  }

  queue()->start([digest, path = pathValue.toString(), offset, length, result] {
    engine::MethodReply reply;
    try {
      reply = engine::MethodReply::success(backup::hashFile(digest, path, offset, length));
    } catch (const backup::HashError& error) {
      reply = engine::MethodReply::error(error.code);
    } catch (...) {
      reply = engine::MethodReply::error(QStringLiteral("failed"));
    }
    replyOnMainThread(result, std::move(reply));
  });
}

}  // namespace vellora::host
