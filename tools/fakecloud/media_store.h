#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace fakecloud {

class CloudServer;

// What the object store said about one object. A store that did not answer, or answered 5xx,
// is unavailable: the route then says so rather than judging the client's upload.
struct StoredObjectProbe {
  bool available = true;
  bool found = false;
  qint64 size = 0;
  QByteArray sha256Hex;  // only when asked for
};

// The fake's own calls to s3rver, straight and unsigned (s3rver allows anonymous access):
// sizes and digests of uploaded objects, multipart uploads, deletions. Keys are the storage
// keys under the bucket.
class MediaStore : public QObject {
  Q_OBJECT
 public:
  MediaStore(CloudServer& server, QObject* parent);

  bool reachable() const;
  QCoro::Task<StoredObjectProbe> probe(QString key, bool digest);
  // The upload id, or none when the store refused or did not answer.
  QCoro::Task<std::optional<QString>> createMultipart(QString key, QString contentType);
  QCoro::Task<bool> completeMultipart(QString key, QString uploadId,
                                      QList<QPair<int, QString>> parts);
  QCoro::Task<bool> remove(QString key);

 private:
  QNetworkRequest requestFor(const QString& key, const QString& query) const;

  CloudServer& server_;
  QNetworkAccessManager network_;
};

// The one store of a server, made on first use.
MediaStore& mediaStoreOf(CloudServer& server);

}  // namespace fakecloud
