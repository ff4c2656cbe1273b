/*
 * Carries out the server's own calls to the object store: requestFor() builds the address of a
 * key, the shared network manager sends it, and the coroutine sleeps until the reply has finished.
 * Every call asks reachable() first, because requestFor() uses the storage gate without checking
 * it for null. A multipart upload runs through createMultipart(), whose id goes back into
 * completeMultipart() together with the part numbers and ETags. mediaStoreOf() hands out the one
 * instance, a direct child of the server.
 */
#include "tools/fakecloud/media_store.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

#include <qcoro/qcorosignal.h>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/storage_gate.h"
#include "tools/fakecloud/storage_signer.h"

namespace fakecloud {

namespace {

using ReplyPtr = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

// The coroutine can resume from within the reply's finished signal and then drop this pointer, so
// the reply goes through deleteLater(); a plain delete there would destroy an object that is still
// emitting.
ReplyPtr ownReply(QNetworkReply* reply) {
  return ReplyPtr(reply, [](QNetworkReply* r) { r->deleteLater(); });
}

QCoro::Task<> awaitReply(QNetworkReply* reply) {
  // A finished reply does not emit finished again, so waiting for the signal now would never end.
  if (reply->isFinished()) co_return;
  auto finishing = qCoro(reply, &QNetworkReply::finished);
  co_await std::move(finishing);
}

int statusOfReply(const QNetworkReply& reply) {
  return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Without any HTTP answer the status attribute is empty and reads as 0. So 404 counts as an answer
// (the object is absent), while 0 and 503 do not.
bool storeAnswered(int status) {
  return status > 0 && status < 500;
}

QByteArray escapeXml(const QString& text) {
  return text.toHtmlEscaped().toUtf8();
}

}  // namespace

MediaStore::MediaStore(CloudServer& server, QObject* parent) : QObject(parent), server_(server) {
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool MediaStore::reachable() const {
  return server_.storageGate() != nullptr && !server_.storageUpstream().isEmpty();
}

QNetworkRequest MediaStore::requestFor(const QString& key, const QString& query) const {
  QUrl url = server_.storageUpstream();
  // The key is percent-encoded before it is set, and TolerantMode keeps "%20" as an escape;
  // DecodedMode would turn it into "%2520".
  url.setPath(QString::fromLatin1(sigV4Encode(
                  QLatin1Char('/') + server_.storage().bucket + QLatin1Char('/') + key, true)),
              QUrl::TolerantMode);
  if (!query.isEmpty()) url.setQuery(query, QUrl::TolerantMode);
  QNetworkRequest request(url);
  request.setSslConfiguration(server_.storageGate()->upstreamTls());
  return request;
}

// With digest the object is fetched by GET and both size and hash come from its body; without it a
// HEAD suffices and the size is the Content-Length. The key is taken by value, so the coroutine
// owns it across the wait.
QCoro::Task<StoredObjectProbe> MediaStore::probe(QString key, bool digest) {
  StoredObjectProbe found;
  if (!reachable()) {
    found.available = false;
    co_return found;
  }
  ReplyPtr reply =
      ownReply(digest ? network_.get(requestFor(key, {})) : network_.head(requestFor(key, {})));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 read = 0;
  // Originals can be large: hash them as they stream in, never whole in memory.
  connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&hash, &read, r = reply.get()] {
    const QByteArray chunk = r->readAll();
    read += chunk.size();
    hash.addData(chunk);
  });
  auto waiting = awaitReply(reply.get());
  co_await waiting;
  // The slot writes to hash and read by reference, and the reply can outlive them through
  // deleteLater(), so it is cut off before they go.
  disconnect(reply.get(), &QNetworkReply::readyRead, nullptr, nullptr);
  const int status = statusOfReply(*reply);
  if (!storeAnswered(status)) {
    found.available = false;
    co_return found;
  }
  found.found = status >= 200 && status < 300;
  if (!found.found) co_return found;
  if (digest) {
    // Bytes still buffered since the last readyRead belong to the object too; without them size
    // and digest would both fall short.
    const QByteArray rest = reply->readAll();
    read += rest.size();
    hash.addData(rest);
    found.size = read;
    found.sha256Hex = hash.result().toHex();
  } else {
    found.size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
  }
  co_return found;
}

QCoro::Task<std::optional<QString>> MediaStore::createMultipart(QString key, QString contentType) {
  if (!reachable()) co_return std::nullopt;
  QNetworkRequest request = requestFor(key, QStringLiteral("uploads"));
  if (!contentType.isEmpty()) request.setRawHeader("content-type", contentType.toUtf8());
  ReplyPtr reply = ownReply(network_.post(request, QByteArray()));
  auto waiting = awaitReply(reply.get());
  co_await waiting;
  if (statusOfReply(*reply) != 200) co_return std::nullopt;
  static const QRegularExpression kUploadId(QStringLiteral("<UploadId>([^<]+)</UploadId>"));
  const QRegularExpressionMatch match = kUploadId.match(QString::fromUtf8(reply->readAll()));
  // A 200 whose body has no UploadId element is useless to the caller and counts as a refusal.
  if (!match.hasMatch()) co_return std::nullopt;
  co_return match.captured(1);
}

QCoro::Task<bool> MediaStore::completeMultipart(QString key, QString uploadId,
                                                QList<QPair<int, QString>> parts) {
  if (!reachable()) co_return false;
  QByteArray xml = "<CompleteMultipartUpload>";
  // Parts are listed in the caller's order, and S3 wants ascending part numbers, so the list has
  // to arrive sorted.
  for (const auto& [number, etag] : parts) {
    xml += "<Part><PartNumber>" + QByteArray::number(number) + "</PartNumber><ETag>" +
           escapeXml(etag) + "</ETag></Part>";
  }
  xml += "</CompleteMultipartUpload>";
  QNetworkRequest request =
      requestFor(key, QStringLiteral("uploadId=") + QUrl::toPercentEncoding(uploadId));
  request.setRawHeader("content-type", "application/xml");
  ReplyPtr reply = ownReply(network_.post(request, xml));
  auto waiting = awaitReply(reply.get());
  co_await waiting;
  co_return statusOfReply(*reply) == 200;
}

QCoro::Task<bool> MediaStore::remove(QString key) {
  if (!reachable()) co_return false;
  ReplyPtr reply = ownReply(network_.deleteResource(requestFor(key, {})));
  auto waiting = awaitReply(reply.get());
  co_await waiting;
  const int status = statusOfReply(*reply);
  // S3 answers a deletion with 204, so the whole 2xx range is success here, unlike the multipart
  // calls, which want exactly 200.
  co_return status >= 200 && status < 300;
}

MediaStore& mediaStoreOf(CloudServer& server) {
  // The empty name matches a MediaStore child of any name.
  auto* store = server.findChild<MediaStore*>(QString(), Qt::FindDirectChildrenOnly);
  if (!store) store = new MediaStore(server, &server);
  return *store;
}

}  // namespace fakecloud
