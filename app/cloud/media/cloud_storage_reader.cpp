#include "app/cloud/media/cloud_storage_reader.h"

#include "app/cloud/media/cloud_cache_files.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <qcoro/qcorosignal.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace vellora::cloud {

namespace {

constexpr int kStorageGetTimeoutMs = 10 * 60 * 1000;

bool isStorageSuccess(int status) {
  return status >= 200 && status <= 299;
}

// What one GET has seen of its body so far.
struct StorageBodyState {
  qint64 received = 0;
  bool tooLarge = false;
};

// The file a body streams into, written piece by piece on the file worker.
struct StorageFileSink {
  int fd = -1;
  bool failed = false;

  void write(const QByteArray& piece) {
    const char* data = piece.constData();
    qsizetype left = piece.size();
    while (!failed && left > 0) {
      const ssize_t n = ::write(fd, data, size_t(left));
      if (n < 0 && errno == EINTR) continue;
      failed = n <= 0;
      if (!failed) {
        data += n;
        left -= n;
      }
    }
  }
  bool close() {
    if (fd < 0) return false;
    const bool ok = !failed && ::fsync(fd) == 0;
    return ::close(std::exchange(fd, -1)) == 0 && ok;
  }
};

}  // namespace

CloudStorageReader::CloudStorageReader(QNetworkAccessManager& network, StorageGetSigner& signer,
                                       QList<QSslCertificate> trustedCas)
    : network_(network), signer_(signer), trustedCas_(std::move(trustedCas)) {}

QCoro::Task<int> CloudStorageReader::get(backup::MediaObjectKind kind, QString contentId,
                                         qint64 maxBytes, Sink sink) {
  for (int attempt = 0;; ++attempt) {
    auto signing = signer_.signedGet(kind, contentId);
    const SignedStorageGet signedGet = co_await signing;
    QNetworkRequest request(signedGet.url);
    for (const auto& [name, value] : signedGet.headers) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kStorageGetTimeoutMs);
    if (!trustedCas_.isEmpty()) {
      QSslConfiguration tls = request.sslConfiguration();
      tls.setCaCertificates(trustedCas_);
      request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network_.get(request);
    auto body = std::make_shared<StorageBodyState>();
    const auto statusOf = [reply] {
      return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // A body that announces more than the bound is not read at all; one that grows past it is
    // cut off where it passes.
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [reply, body, statusOf, maxBytes] {
          const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
          if (isStorageSuccess(statusOf()) && length.isValid() && length.toLongLong() > maxBytes) {
            body->tooLarge = true;
            reply->abort();
          }
        });
    const auto take = [reply, body, statusOf, maxBytes, sink] {
      if (body->tooLarge) return;
      const QByteArray piece = reply->readAll();
      if (piece.isEmpty() || !isStorageSuccess(statusOf())) return;  // an error body is dropped
      if (body->received + piece.size() > maxBytes) {
        body->tooLarge = true;
        reply->abort();
        return;
      }
      body->received += piece.size();
      sink(piece);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    if (!reply->isFinished()) {
      auto finishing = qCoro(reply, &QNetworkReply::finished);
      co_await finishing;
    }
    take();
    const int status = statusOf();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (body->tooLarge) throw CloudObjectTooLarge();
    if (isStorageSuccess(status)) {
      if (error != QNetworkReply::NoError) throw StorageReadError("network");
      co_return status;
    }
    if (status == 404) co_return status;
    if (status == 403 && attempt == 0) {
      signer_.forgetCredential();
      continue;
    }
    if (status == 0) throw StorageReadError("network");
    throw StorageReadError("get_" + std::to_string(status));
  }
}

QCoro::Task<std::optional<QByteArray>> CloudStorageReader::read(backup::MediaObjectKind kind,
                                                                QString contentId,
                                                                qint64 maxBytes) {
  auto bytes = std::make_shared<QByteArray>();
  auto getting =
      get(kind, contentId, maxBytes, [bytes](const QByteArray& piece) { bytes->append(piece); });
  const int status = co_await getting;
  if (status == 404) co_return std::nullopt;
  QByteArray copy = *bytes;
  co_return copy;
}

QCoro::Task<bool> CloudStorageReader::readInto(backup::MediaObjectKind kind, QString contentId,
                                               qint64 maxBytes, QString path) {
  auto file = std::make_shared<StorageFileSink>();
  auto opening = files_.run([file, path] {
    file->fd = ::open(QFile::encodeName(path).constData(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file->fd < 0) throw CloudCacheFileError("the cache file cannot be made");
  });
  co_await opening;
  core::SerialWorker* files = &files_;
  int status = 0;
  std::exception_ptr failure;
  try {
    auto getting = get(kind, contentId, maxBytes, [file, files](const QByteArray& piece) {
      files->post([file, piece] { file->write(piece); });
    });
    status = co_await getting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto closing = files_.run([file] { file->close(); });
    co_await closing;
    std::rethrow_exception(failure);
  }
  auto closing = files_.run([file] { return file->close(); });
  const bool written = co_await closing;
  if (status == 404) co_return false;
  if (!written) throw CloudCacheFileError("the cache file cannot be written");
  co_return true;
}

}  // namespace vellora::cloud
