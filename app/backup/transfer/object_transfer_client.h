#pragma once

// The one HTTP transport of the backup engine for object storage: streamed PUT of a file range,
// PUT of bytes, GET of an object (at most 64 MiB held in memory), GET into a file with
// progress, and reset, which cuts every transfer in flight. Requests carry exactly the target's
// headers (signed ones included) and follow no redirect, so a signature never reaches another
// host. Failures of the transport are TransferNetworkException; nothing here logs a URL. One
// instance for the life of the app. UI thread only; transfers in flight keep what they use
// alive, so the client may go before they end.

#include "app/backup/api/media_targets.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/core/worker.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vellora::backup {

// How long each exchange may take before it fails as "timeout", and how many transfers the
// upload loops run at once (each at least 1).
struct TransferLimits {
  // A streamed file PUT, body included, until the answer's head.
  std::chrono::milliseconds putFileHead = std::chrono::minutes(30);
  // A PUT of bytes, a whole GET, and a download until the answer's head.
  std::chrono::milliseconds exchange = std::chrono::minutes(10);
  // Items of a batch that upload at once, and parts of one multipart upload at once.
  int itemConcurrency = 3;
  int partConcurrency = 4;
};

class ObjectTransferClient {
 public:
  // The most of one object `get` holds in memory; larger objects go through downloadToFile.
  static constexpr qint64 kMaxGetBytes = 64LL * 1024 * 1024;

  using NetworkFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

  // `counter` must outlive every transfer. `trustedCas`, when given, are the only certificate
  // authorities accepted (tests pass their store's own). `factory` makes each new HTTP client
  // (a plain QNetworkAccessManager by default).
  explicit ObjectTransferClient(UploadByteCounter& counter, QList<QSslCertificate> trustedCas = {},
                                TransferLimits limits = {}, NetworkFactory factory = {});
  ~ObjectTransferClient();
  ObjectTransferClient(const ObjectTransferClient&) = delete;
  ObjectTransferClient& operator=(const ObjectTransferClient&) = delete;

  int itemConcurrency() const { return std::max(1, limits_.itemConcurrency); }
  int partConcurrency() const { return std::max(1, limits_.partConcurrency); }

  // Streams [offset, offset + length) of the file (length: to the end) as the body. The
  // target's "content-length" is not copied; the length is. "file" when the file cannot be
  // read.
  QCoro::Task<PutResult> putFile(MediaPut target, QString file, qint64 offset = 0,
                                 std::optional<qint64> length = std::nullopt);
  QCoro::Task<PutResult> putBytes(MediaPut target, QByteArray bytes);
  // "too_large" when a 2xx body is announced or grows beyond maxBytes (at most kMaxGetBytes);
  // nothing more is read.
  QCoro::Task<GetResult> get(QUrl url, MediaHeaders headers, qint64 maxBytes = kMaxGetBytes);
  // Writes a 2xx body into `destination` (off the UI thread) and answers the status; other
  // answers are drained. `progress` gets bytes so far / announced length, clamped to 0..1.
  // A file that cannot be written is "file"; with maxBytes, a body announced or growing beyond
  // it is "too_large" and nothing more is read (the file may hold a part). The file is closed
  // on every way out.
  QCoro::Task<int> downloadToFile(QUrl url, MediaHeaders headers, QString destination,
                                  std::function<void(double)> progress,
                                  std::optional<qint64> maxBytes = std::nullopt);

  // Takes a new HTTP client and aborts every transfer of the old one: they fail at once.
  void reset();
  // The batch ids queue records still carry, before a batch runs. Nothing here keeps per-batch
  // state, so there is nothing to drop.
  void keepBatches(const QSet<QString>& batchIds);
  // Before a forced run: reset() already installs a fresh client, so it is ready.
  QCoro::Task<> prepareRun();

 private:
  std::shared_ptr<QNetworkAccessManager> makeNetwork() const;

  UploadByteCounter& counter_;
  QList<QSslCertificate> trustedCas_;
  TransferLimits limits_;
  NetworkFactory factory_;
  std::shared_ptr<QNetworkAccessManager> network_;
  std::shared_ptr<core::SerialWorker> writer_;
};

}  // namespace vellora::backup
