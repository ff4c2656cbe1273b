#pragma once

#include "app/cloud/account/account_photo_cache.h"
#include "app/core/async_gate.h"
#include "app/core/worker.h"

#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace vellora::cloud {

// The account photo kept as one file named by the SHA-256 of its address in `folder` (made
// 0700 when a photo is written; the file 0600). A download is an https GET (redirects only to
// https) of a new client given 20 s; it keeps the answer only when it is a 200 with an
// "image/" type and a body of 1 to 5,242,880 bytes, read no further than one byte beyond. A
// clear raises the generation: a download of an older generation stores nothing and deletes
// what it wrote. File work runs on the global thread pool. UI thread only.
class FileAccountPhotoCache final : public AccountPhotoCache {
 public:
  static constexpr qint64 kMaxBytes = 5'242'880;
  static constexpr std::chrono::milliseconds kTimeout{20'000};

  // The folder the app uses: the application-support folder + "/tessaran_sync/account_photo".
  static QString defaultFolder();

  explicit FileAccountPhotoCache(QString folder, QList<QSslCertificate> trustedCas = {},
                                 std::chrono::milliseconds timeout = kTimeout);
  ~FileAccountPhotoCache() override;
  FileAccountPhotoCache(const FileAccountPhotoCache&) = delete;
  FileAccountPhotoCache& operator=(const FileAccountPhotoCache&) = delete;

  QCoro::Task<std::optional<QString>> photoFile(QString address) override;
  std::optional<QString> cachedFile(const QString& address) const override;
  void clear() override;

  const QString& folder() const { return folder_; }
  quint64 generation() const { return generation_; }
  // The file name of an address: lower-case hex SHA-256 of its UTF-8 bytes.
  static QString fileNameOf(const QString& address);

 private:
  using Load = core::SharedLoad<std::optional<QString>>;
  QCoro::Task<std::optional<QString>> download(QString address, quint64 generation);
  // The body, or none after logging why the answer was refused.
  QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);

  QString folder_;
  QList<QSslCertificate> trustedCas_;
  std::chrono::milliseconds timeout_;
  quint64 generation_ = 0;
  QHash<QString, QString> files_;
  QHash<QString, std::shared_ptr<Load>> pending_;
  std::unique_ptr<core::SerialWorker> files_worker_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::cloud
