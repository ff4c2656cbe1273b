/*
 * Moves bytes to and from object storage over HTTP as coroutines on the UI thread, while the file
 * writes of downloads run on a serial writer. Each transfer builds its request, waits for the
 * answer's head, judges it, then takes or drains the body. An HTTP status, even an error one, goes
 * back to the caller; a missing answer, a local file error or a passed size limit throws
 * TransferNetworkException with a short reason. Each transfer holds its own reference to the
 * network manager, so reset() can swap the member while transfers are still unwinding.
 */
#include "app/backup/transfer/object_transfer_client.h"

#include "app/backup/transfer/file_range_device.h"
#include "app/cloud/api/http_transport_errors.h"
#include "app/cloud/api/reply_watch.h"
#include "app/core/ui_thread.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace vellora::backup {
namespace {

using std::chrono::milliseconds;

// deleteLater instead of delete, as the last holder may let go while the reply is still emitting a
// signal.
std::shared_ptr<QNetworkReply> holdStorageReply(QNetworkReply* reply) {
  return std::shared_ptr<QNetworkReply>(reply, [](QNetworkReply* r) { r->deleteLater(); });
}

// Exactly the target's headers (the length is the transport's own) and no redirect.
QNetworkRequest storageRequest(const QUrl& url, const MediaHeaders& headers,
                               const QList<QSslCertificate>& trustedCas) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (it.key().compare(QStringLiteral("content-length"), Qt::CaseInsensitive) == 0) continue;
    request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  }
  if (!trustedCas.isEmpty()) {
    QSslConfiguration ssl = request.sslConfiguration();
    // Replaces the whole set of authorities, so with a list given the system's own no longer
    // count; an empty list leaves the default configuration.
    ssl.setCaCertificates(trustedCas);
    request.setSslConfiguration(ssl);
  }
  return request;
}

QString storageFailureReason(QNetworkReply::NetworkError code) {
  if (code >= QNetworkReply::ProtocolUnknownError && code <= QNetworkReply::ProtocolFailure) {
    return QStringLiteral("http");
  }
  return cloud::transportReason(code);
}

// An answer of any status is an answer; a reply that ended without one is a failure.
void throwIfNoStorageAnswer(const QNetworkReply& reply, const FileRangeDevice* body) {
  // Asked first: a failed read of the body can also end the reply with a network error, which
  // would hide that the local file was the cause.
  if (body != nullptr && body->failed()) throw TransferNetworkException(QStringLiteral("file"));
  const QNetworkReply::NetworkError code = reply.error();
  if (code == QNetworkReply::NoError) return;
  // Qt numbers errors of the connection itself below 100, and those of proxy, content, protocol
  // and server above. A 404 (error 203 with a status) is thus an answer, while a connection closed
  // after a 200 head (error 2) still throws.
  if (code >= 100 && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
  throw TransferNetworkException(storageFailureReason(code));
}

int storageStatusOf(const QNetworkReply& reply) {
  return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Never negative, so a spent deadline gives a wait of zero; qCoro takes a limit of -1 as no limit.
milliseconds transferTimeLeft(const QDeadlineTimer& deadline) {
  return milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// Waits for the answer's head (or the end of the reply) until `limit`.
QCoro::Task<> awaitStorageHead(std::shared_ptr<QNetworkReply> reply, milliseconds limit) {
  // A finished reply will not signal again, so waiting on it would only run into the time limit.
  if (reply->isFinished()) co_return;
  cloud::ReplyWatch watch(reply.get());
  auto waiting = qCoro(&watch, &cloud::ReplyWatch::settled, limit);
  const auto settled = co_await std::move(waiting);
  if (!settled && !reply->isFinished()) {
    reply->abort();
    throw TransferNetworkException(QStringLiteral("timeout"));
  }
}

QCoro::Task<> awaitStorageEnd(std::shared_ptr<QNetworkReply> reply, milliseconds limit) {
  if (reply->isFinished()) co_return;
  auto finishing = qCoro(reply.get(), &QNetworkReply::finished, limit);
  const auto finished = co_await std::move(finishing);
  if (!finished && !reply->isFinished()) {
    reply->abort();
    throw TransferNetworkException(QStringLiteral("timeout"));
  }
}

// The head within `headLimit`, then the whole answer within `bodyLimit`.
QCoro::Task<PutResult> finishStoragePut(std::shared_ptr<QNetworkAccessManager> network,
                                        std::shared_ptr<QNetworkReply> reply,
                                        QPointer<FileRangeDevice> body, milliseconds headLimit,
                                        milliseconds bodyLimit) {
  auto heading = awaitStorageHead(reply, headLimit);
  co_await std::move(heading);
  throwIfNoStorageAnswer(*reply, body.data());
  auto ending = awaitStorageEnd(reply, bodyLimit);
  co_await std::move(ending);
  throwIfNoStorageAnswer(*reply, body.data());
  PutResult result;
  result.status = storageStatusOf(*reply);
  const QByteArray text = reply->readAll();
  if (result.status >= 300) result.body = QString::fromUtf8(text);
  if (reply->hasRawHeader("etag")) result.etag = QString::fromUtf8(reply->rawHeader("etag"));
  Q_UNUSED(network);  // held so a reset does not delete the reply under us
  co_return result;
}

// What a GET keeps of the body while it arrives.
struct StorageGetBody {
  qint64 limit = ObjectTransferClient::kMaxGetBytes;
  bool decided = false;
  bool keep = false;
  bool tooLarge = false;
  QByteArray bytes;
};

void takeStorageGetChunk(QNetworkReply* reply, StorageGetBody& body) {
  if (!body.decided || body.tooLarge) return;
  const QByteArray chunk = reply->readAll();
  if (!body.keep) return;
  // Checked before appending, so no more than the limit is gathered: with a limit of 100 and 60
  // held, 40 more pass and 41 abort.
  if (body.bytes.size() + chunk.size() > body.limit) {
    body.tooLarge = true;
    body.bytes.clear();
    reply->abort();
    return;
  }
  body.bytes += chunk;
}

// The destination of a download, used only on the writer thread.
// Bytes of a download that may wait for the disk writer before reading pauses.
constexpr qint64 kDownloadWindowBytes = 8LL * 1024 * 1024;

// The file is created, written and released in writer jobs; failed is atomic because the UI thread
// reads it while they run.
struct DownloadSink {
  std::unique_ptr<QFile> file;
  std::atomic<bool> failed{false};
};

}  // namespace

// makeNetwork() reads factory_, so factory_ must be declared ahead of network_ in the class.
ObjectTransferClient::ObjectTransferClient(UploadByteCounter& counter,
                                           QList<QSslCertificate> trustedCas, TransferLimits limits,
                                           NetworkFactory factory)
    : counter_(counter),
      trustedCas_(std::move(trustedCas)),
      limits_(limits),
      factory_(std::move(factory)),
      network_(makeNetwork()),
      writer_(std::make_shared<core::SerialWorker>(QStringLiteral("transfer-writes"))) {}

ObjectTransferClient::~ObjectTransferClient() = default;

std::shared_ptr<QNetworkAccessManager> ObjectTransferClient::makeNetwork() const {
  std::unique_ptr<QNetworkAccessManager> made =
      factory_ ? factory_() : std::make_unique<QNetworkAccessManager>();
  made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  return std::shared_ptr<QNetworkAccessManager>(made.release(),
                                                [](QNetworkAccessManager* m) { m->deleteLater(); });
}

// Sends length bytes of the file from offset, or everything from offset to the end when no length
// is given: 1000 bytes with offset 400 sends 600. A missing file or an offset past the end makes
// the device report failed(), so the throw comes before anything is sent.
QCoro::Task<PutResult> ObjectTransferClient::putFile(MediaPut target, QString file, qint64 offset,
                                                     std::optional<qint64> length) {
  core::assertUiThread("ObjectTransferClient::putFile");
  qint64 bytes = -1;
  if (length) {
    bytes = *length;
  } else {
    const qint64 size = QFile(file).size();
    bytes = size - offset;
  }
  auto* device = new FileRangeDevice(file, offset, bytes, &counter_);
  if (device->failed()) {
    delete device;
    throw TransferNetworkException(QStringLiteral("file"));
  }
  QNetworkRequest request = storageRequest(target.url, target.headers, trustedCas_);
  request.setHeader(QNetworkRequest::ContentLengthHeader, bytes);
  const std::shared_ptr<QNetworkAccessManager> network = network_;
  QNetworkReply* sent = network->sendCustomRequest(request, "PUT", device);
  // The network reads from the device while the reply runs, so the reply owns it and both go
  // together.
  device->setParent(sent);
  auto finishing = finishStoragePut(network, holdStorageReply(sent), QPointer(device),
                                    limits_.putFileHead, limits_.exchange);
  auto finishingResult = co_await std::move(finishing);
  co_return finishingResult;
}

QCoro::Task<PutResult> ObjectTransferClient::putBytes(MediaPut target, QByteArray bytes) {
  core::assertUiThread("ObjectTransferClient::putBytes");
  QNetworkRequest request = storageRequest(target.url, target.headers, trustedCas_);
  request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
  const std::shared_ptr<QNetworkAccessManager> network = network_;
  const QDeadlineTimer deadline(limits_.exchange);
  QNetworkReply* sent = network->sendCustomRequest(request, "PUT", bytes);
  auto finishing = finishStoragePut(network, holdStorageReply(sent), {}, transferTimeLeft(deadline),
                                    transferTimeLeft(deadline));
  auto finishingResult = co_await std::move(finishing);
  co_return finishingResult;
}

// One deadline covers head and body. The body is gathered in memory, capped by maxBytes held
// between 0 and kMaxGetBytes; an answer outside 2xx gives its status with empty bytes.
QCoro::Task<GetResult> ObjectTransferClient::get(QUrl url, MediaHeaders headers, qint64 maxBytes) {
  core::assertUiThread("ObjectTransferClient::get");
  const std::shared_ptr<QNetworkAccessManager> network = network_;
  const QDeadlineTimer deadline(limits_.exchange);
  QNetworkReply* sent = network->get(storageRequest(url, headers, trustedCas_));
  const auto reply = holdStorageReply(sent);
  const auto body = std::make_shared<StorageGetBody>();
  body->limit = std::clamp<qint64>(maxBytes, 0, kMaxGetBytes);
  QObject::connect(sent, &QNetworkReply::readyRead, sent,
                   [sent, body] { takeStorageGetChunk(sent, *body); });
  auto heading = awaitStorageHead(reply, transferTimeLeft(deadline));
  co_await std::move(heading);
  throwIfNoStorageAnswer(*reply, nullptr);
  const int status = storageStatusOf(*reply);
  body->decided = true;
  body->keep = status >= 200 && status <= 299;
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  if (body->keep && announced.isValid() && announced.toLongLong() > body->limit) {
    body->tooLarge = true;
    reply->abort();
  }
  // Takes what arrived before the status was judged, for which no further readyRead may come.
  takeStorageGetChunk(sent, *body);
  if (!body->tooLarge) {
    auto ending = awaitStorageEnd(reply, transferTimeLeft(deadline));
    co_await std::move(ending);
  }
  // Asked before the reply's error, since our own abort would otherwise be reported as a cancelled
  // request.
  if (body->tooLarge) throw TransferNetworkException(QStringLiteral("too_large"));
  throwIfNoStorageAnswer(*reply, nullptr);
  takeStorageGetChunk(sent, *body);
  if (body->tooLarge) throw TransferNetworkException(QStringLiteral("too_large"));
  const GetResult result{status, body->keep ? body->bytes : QByteArray()};
  co_return result;
}

// Streams a 2xx body to destination and returns the status. The destination is opened only after
// the status and any announced length have passed, so a refusal leaves an existing file as it was;
// from then on it is truncated, and a failure may leave part of the body in it.
QCoro::Task<int> ObjectTransferClient::downloadToFile(QUrl url, MediaHeaders headers,
                                                      QString destination,
                                                      std::function<void(double)> progress,
                                                      std::optional<qint64> maxBytes) {
  core::assertUiThread("ObjectTransferClient::downloadToFile");
  const std::shared_ptr<QNetworkAccessManager> network = network_;
  const std::shared_ptr<core::SerialWorker> writer = writer_;
  QNetworkReply* sent = network->get(storageRequest(url, headers, trustedCas_));
  const auto reply = holdStorageReply(sent);
  auto heading = awaitStorageHead(reply, limits_.exchange);
  co_await std::move(heading);
  throwIfNoStorageAnswer(*reply, nullptr);
  const int status = storageStatusOf(*reply);
  if (status < 200 || status > 299) {
    QObject::connect(sent, &QNetworkReply::readyRead, sent, [sent] { sent->readAll(); });
    sent->readAll();
    auto draining = awaitStorageEnd(reply, limits_.exchange);
    co_await std::move(draining);
    co_return status;
  }
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (maxBytes && length.isValid() && length.toLongLong() > *maxBytes) {
    reply->abort();
    throw TransferNetworkException(QStringLiteral("too_large"));
  }

  const auto sink = std::make_shared<DownloadSink>();
  auto opening = writer->run([sink, destination] {
    sink->file = std::make_unique<QFile>(destination);
    if (!sink->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) sink->failed = true;
  });
  co_await std::move(opening);
  // Runs on the writer behind the queued writes, so it closes the file after the last of them; a
  // flush that fails counts as a failed write.
  const auto closeSink = [sink] {
    if (sink->file && sink->file->isOpen() && !sink->file->flush()) sink->failed = true;
    sink->file.reset();
  };
  if (sink->failed) {
    reply->abort();
    auto closing = writer->run(closeSink);
    co_await std::move(closing);
    throw TransferNetworkException(QStringLiteral("file"));
  }

  const qint64 announced = length.toLongLong();
  const auto received = std::make_shared<qint64>(0);
  const auto tooLarge = std::make_shared<bool>(false);
  // The body goes to disk no faster than the disk takes it: with a window of bytes waiting for
  // the writer, nothing more is read, Qt stops reading the socket (its buffer is bounded too),
  // and the writer wakes the reading once it has caught up. A slow disk never fills memory.
  sent->setReadBufferSize(kDownloadWindowBytes);
  const auto pending = std::make_shared<std::atomic<qint64>>(0);
  // Lives on the UI thread so the writer can queue a call to it there; deleteLater because the
  // last reference may be dropped on the writer.
  const std::shared_ptr<QObject> wake(new QObject, [](QObject* o) { o->deleteLater(); });
  using TakeChunk = std::function<void(bool all)>;
  // The write jobs must reach this function again, so it holds only a weak pointer to itself: a
  // shared one would form a cycle and never be freed.
  const auto takeChunk = std::make_shared<TakeChunk>();
  *takeChunk = [sent, sink, writer, received, tooLarge, maxBytes, announced, progress, pending,
                wake, again = std::weak_ptr<TakeChunk>(takeChunk)](bool all) {
    if (sink->failed || *tooLarge) {
      sent->abort();
      return;
    }
    // all is true once the reply has ended: no readyRead will follow then, so the rest is taken
    // even with the window full.
    if (!all && pending->load() >= kDownloadWindowBytes) return;
    QByteArray chunk = sent->readAll();
    if (chunk.isEmpty()) return;
    if (maxBytes && *received + chunk.size() > *maxBytes) {
      *tooLarge = true;
      sent->abort();
      return;
    }
    const qint64 size = chunk.size();
    *received += size;
    pending->fetch_add(size);
    writer->post([sink, chunk = std::move(chunk), pending, size, wake, again] {
      // After a failure later chunks are skipped but still taken off pending, so a paused reading
      // wakes, sees the failure and aborts.
      if (!sink->failed && sink->file && sink->file->write(chunk) != chunk.size()) {
        sink->failed = true;
      }
      const qint64 before = pending->fetch_sub(size);
      // Only the write that crosses the window's edge wakes the reading: 9 MiB waiting less a 2
      // MiB chunk gives 7, under 8, while 12 less 2 gives 10 and wakes nothing.
      if (before >= kDownloadWindowBytes && before - size < kDownloadWindowBytes) {
        QMetaObject::invokeMethod(
            wake.get(),
            [again] {
              if (const std::shared_ptr<TakeChunk> take = again.lock()) (*take)(false);
            },
            Qt::QueuedConnection);
      }
    });
    if (announced >= 1 && progress) {
      progress(
          std::clamp(static_cast<double>(*received) / static_cast<double>(announced), 0.0, 1.0));
    }
  };
  QObject::connect(sent, &QNetworkReply::readyRead, sent, [takeChunk] { (*takeChunk)(false); });
  (*takeChunk)(false);
  // Kept instead of thrown at once: the file must first be closed on the writer, and co_await is
  // not allowed inside a catch block.
  std::exception_ptr failure;
  try {
    if (!reply->isFinished()) {
      auto finishing = qCoro(sent, &QNetworkReply::finished);
      co_await std::move(finishing);
    }
    // An abort of our own must not be reported as a network failure.
    if (!sink->failed && !*tooLarge) throwIfNoStorageAnswer(*reply, nullptr);
    (*takeChunk)(true);
  } catch (...) {
    failure = std::current_exception();
  }
  auto closing = writer->run(closeSink);
  co_await std::move(closing);
  if (*tooLarge) throw TransferNetworkException(QStringLiteral("too_large"));
  if (failure) std::rethrow_exception(failure);
  // Judged only after closing, because the last writes and the flush can still set failed.
  if (sink->failed) throw TransferNetworkException(QStringLiteral("file"));
  co_return status;
}

void ObjectTransferClient::reset() {
  core::assertUiThread("ObjectTransferClient::reset");
  // Swapped before aborting: abort() emits finished at once, and a transfer started by code it
  // wakes then goes to the new manager. The local reference keeps the old one alive through the
  // loop.
  const std::shared_ptr<QNetworkAccessManager> old = std::exchange(network_, makeNetwork());
  for (QNetworkReply* reply : old->findChildren<QNetworkReply*>()) reply->abort();
}

void ObjectTransferClient::keepBatches(const QSet<QString>& batchIds) {
  Q_UNUSED(batchIds);
}

// Completes at once, since the constructor already made the network and the writer.
QCoro::Task<> ObjectTransferClient::prepareRun() {
  co_return;
}

}  // namespace vellora::backup
