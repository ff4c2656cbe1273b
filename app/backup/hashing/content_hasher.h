#pragma once

// Content ids (SHA-256 of a file, 64 lower-case hex) and the MD5 of file ranges that multipart
// parts carry. The host's "vellora/backup" channel hashes first; once it turns out to have no
// handler, every call hashes inside the app on a one-shot background thread for the rest of the
// app's life. One instance for the life of the app. UI thread only; `registry` must outlive it.

#include "app/backup/catalog/catalog_keys.h"  // isContentId
#include "app/backup/hashing/local_file_hash.h"
#include "engine/method_channel.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace vellora::backup {

// A hashing failure: "io" (an empty host answer, or any failure of local hashing) or the code
// the host answered ("not_found", "io", "failed", "arguments").
class MediaHashException : public std::exception {
 public:
  explicit MediaHashException(QString code);
  const QString& code() const { return code_; }
  // "MediaHashException(not_found)".
  QString text() const;
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString code_;
  QByteArray what_;
};

class ContentHasher {
 public:
  static inline const QString kChannel = QStringLiteral("vellora/backup");

  explicit ContentHasher(engine::ChannelRegistry* registry);
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  // False for good once the host had no handler for a call.
  bool hostAvailable() const { return hostAvailable_; }

  QCoro::Task<QString> hashFileSha256(QString path);
  QCoro::Task<QString> hashRangeMd5(QString path, qint64 offset, qint64 length);
  // At once, on the calling thread (small thumbnails and previews).
  static QString sha256OfBytes(const QByteArray& bytes);

  // The host's answer to `method`, else (no handler) the fallback's; see MediaHashException.
  QCoro::Task<QString> hashOnHost(QString method, QVariantMap arguments,
                                  std::function<QCoro::Task<QString>()> fallback);

 private:
  engine::MethodChannel channel_;
  bool hostAvailable_ = true;
};

// The digest of a file range computed on a background thread of its own, so the UI thread never
// reads the file. LocalHashError as digestOfFileRange.
QCoro::Task<QString> hashFileLocally(LocalDigest digest, QString path, qint64 offset,
                                     std::optional<qint64> length);

}  // namespace vellora::backup
