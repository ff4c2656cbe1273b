/*
 * Turns a photo address into the path of a local image file, downloading it at most once at a time
 * per address. photoFile() answers from the in-memory map, or joins the pending load of that
 * address, or starts download(), which tries the file on disk before fetch() goes to the network.
 * Bytes are written to a ".part" file and then renamed, with all disk work handed to one worker.
 * After every suspension the code checks that the object still exists and, where it matters, that
 * clear() has not moved the generation on.
 */
#include "app/cloud/account/file_account_photo_cache.h"

#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <cstdio>

namespace vellora::cloud {

namespace {

constexpr QFileDevice::Permissions kPhotoFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPhotoFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// What one photo answer has shown so far; `refusal` set ends the read.
struct PhotoAnswer {
  QByteArray body;
  std::optional<QString> refusal;
};

std::optional<QString> photoHeadRefusal(const QNetworkReply& reply, qint64 maxBytes) {
  // An answer without an HTTP status reads as 0 here and is refused as "status_0".
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200) return QStringLiteral("status_%1").arg(status);
  const QString type = QString::fromLatin1(reply.rawHeader("content-type")).toLower();
  if (!type.startsWith(QStringLiteral("image/"))) return QStringLiteral("not_image");
  bool known = false;
  // A missing or unreadable length is not a refusal: `known` stays false and the limit is then
  // enforced by readPhotoBounded() on the bytes that really arrive.
  const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  if (known && length > maxBytes) return QStringLiteral("too_large");
  return std::nullopt;
}

// Reads what has arrived, never holding more than one byte beyond the bound.
void readPhotoBounded(QNetworkReply& reply, PhotoAnswer& answer, qint64 maxBytes) {
  // The extra byte tells a body that exactly fills the limit from one that exceeds it. With a
  // limit of 5,242,880 and 5,242,000 bytes held, room is 881: reading 880 is still accepted,
  // reading 881 makes the size 5,242,881 and refuses the answer.
  const qint64 room = maxBytes + 1 - answer.body.size();
  if (room > 0) answer.body.append(reply.read(room));
  if (answer.body.size() > maxBytes) answer.refusal = QStringLiteral("too_large");
}

bool writePhotoPart(const QString& folder, const QString& part, const QByteArray& body) {
  if (!QDir().mkpath(folder)) return false;
  // Applied on each write, because mkpath() also succeeds for a folder that already exists with
  // another mode.
  QFile::setPermissions(folder, kPhotoFolderMode);
  QFile file(part);
  // Passing the mode to open() means a newly created file never exists with wider permissions.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kPhotoFileMode)) return false;
  // An older ".part" keeps its mode through open(); make it private either way.
  file.setPermissions(kPhotoFileMode);
  // flush() pushes Qt's buffer out, so a full disk shows up here rather than after success was
  // reported. A short write removes the partial file.
  if (file.write(body) != body.size() || !file.flush()) {
    file.close();
    QFile::remove(part);
    return false;
  }
  file.close();
  return file.error() == QFileDevice::NoError;
}

// Replaces `file` by `part` (one rename) and deletes every other entry of the folder.
bool installPhotoPart(const QString& folder, const QString& part, const QString& file) {
  // On POSIX systems std::rename replaces an existing target in one step, while QFile::rename
  // refuses when the target exists. A reader therefore sees the old photo or the new one, not half
  // of one.
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0) {
    QFile::remove(part);
    return false;
  }
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // Both sides are made absolute so that a relative folder still matches and the new photo is
    // not deleted with the rest.
    if (entry.absoluteFilePath() == QFileInfo(file).absoluteFilePath()) continue;
    // isDir() follows links, so a link to a folder must be told apart: it is removed as a link,
    // and the contents it points to stay untouched.
    if (entry.isDir() && !entry.isSymLink()) {
      QDir(entry.absoluteFilePath()).removeRecursively();
    } else {
      QFile::remove(entry.absoluteFilePath());
    }
  }
  return true;
}

void logPhotoRefusal(const QString& reason) {
  // The address may carry a token of the provider: only the reason is logged.
  core::logLine(u"conta", QStringLiteral("foto da conta não obtida: ") + reason);
}

}  // namespace

QString FileAccountPhotoCache::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/tessaran_sync/account_photo");
}

QString FileAccountPhotoCache::fileNameOf(const QString& address) {
  // The result is 64 characters of 0-9 and a-f whatever slashes or query the address holds, so it
  // can be joined to the folder as a plain file name.
  return QString::fromLatin1(
      QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

FileAccountPhotoCache::FileAccountPhotoCache(QString folder, QList<QSslCertificate> trustedCas,
                                             std::chrono::milliseconds timeout)
    : folder_(std::move(folder)),
      trustedCas_(std::move(trustedCas)),
      timeout_(timeout),
      files_worker_(std::make_unique<core::SerialWorker>(QStringLiteral("account-photo"))) {}

FileAccountPhotoCache::~FileAccountPhotoCache() {
  *alive_ = false;
}

std::optional<QString> FileAccountPhotoCache::cachedFile(const QString& address) const {
  const auto found = files_.constFind(address);
  if (found == files_.constEnd()) return std::nullopt;
  return *found;
}

void FileAccountPhotoCache::clear() {
  core::assertUiThread("FileAccountPhotoCache::clear");
  // Downloads already running compare this number with the one they started with, and give up when
  // it differs.
  ++generation_;
  files_.clear();
  // Dropping the pending loads makes the next request for the same address start afresh instead of
  // joining a load that is now outdated.
  pending_.clear();
  // After any write already queued, so nothing of an older generation outlives the clear.
  files_worker_->post([folder = folder_] { QDir(folder).removeRecursively(); });
}

QCoro::Task<std::optional<QString>> FileAccountPhotoCache::photoFile(QString address) {
  core::assertUiThread("FileAccountPhotoCache::photoFile");
  if (auto known = cachedFile(address)) co_return *known;
  // Callers asking for the same address while it loads get the same Load object; value() gives
  // null when there is none.
  std::shared_ptr<Load> load = pending_.value(address);
  const quint64 generation = generation_;
  if (!load) {
    load = std::make_shared<Load>();
    pending_.insert(address, load);
  }
  std::weak_ptr<bool> alive = alive_;
  auto running = load->run([this, address, generation] { return download(address, generation); });
  std::optional<QString> file = co_await running;
  if (alive.expired()) co_return std::nullopt;
  // After a clear() the map may hold a newer load for this address. Comparing the generation and
  // the pointer keeps a finished old load from removing it.
  if (generation_ == generation && pending_.value(address) == load) pending_.remove(address);
  co_return file;
}

QCoro::Task<std::optional<QString>> FileAccountPhotoCache::download(QString address,
                                                                    quint64 generation) {
  // Strict parsing rejects a malformed address instead of repairing it. QUrl lower-cases the
  // scheme, so "HTTPS" passes the comparison below.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
    logPhotoRefusal(QStringLiteral("not_https"));
    co_return std::nullopt;
  }
  std::weak_ptr<bool> alive = alive_;
  const QString file = folder_ + QStringLiteral("/") + fileNameOf(address);
  // A photo left by an earlier run is found here without any network use. An empty file counts as
  // missing and is fetched again.
  auto checking = files_worker_->run([file] {
    const QFileInfo info(file);
    return info.isFile() && info.size() > 0;
  });
  const bool onDisk = co_await checking;
  if (alive.expired()) co_return std::nullopt;
  if (onDisk) {
    if (generation_ != generation) co_return std::nullopt;
    files_.insert(address, file);
    co_return file;
  }

  auto fetching = fetch(url);
  const std::optional<QByteArray> body = co_await fetching;
  // clear() or destruction can happen during any co_await, so both are checked before the members
  // are used. No reason is logged here, since fetch() has already logged its own.
  if (alive.expired() || !body || generation_ != generation) co_return std::nullopt;

  const QString folder = folder_;
  const QString part = file + QStringLiteral(".part");
  auto writing =
      files_worker_->run([folder, part, body] { return writePhotoPart(folder, part, *body); });
  const bool written = co_await writing;
  if (alive.expired()) co_return std::nullopt;
  if (!written) {
    logPhotoRefusal(QStringLiteral("write_failed"));
    co_return std::nullopt;
  }
  if (generation_ != generation) {
    files_worker_->post([part] { QFile::remove(part); });
    co_return std::nullopt;
  }
  auto installing =
      files_worker_->run([folder, part, file] { return installPhotoPart(folder, part, file); });
  const bool installed = co_await installing;
  if (alive.expired()) co_return std::nullopt;
  if (!installed) {
    logPhotoRefusal(QStringLiteral("write_failed"));
    co_return std::nullopt;
  }
  if (generation_ != generation) {
    files_worker_->post([file] { QFile::remove(file); });
    co_return std::nullopt;
  }
  // Installing deleted every other file in the folder, so the remaining map entries would name
  // files that are gone.
  files_.clear();
  files_.insert(address, file);
  co_return file;
}

QCoro::Task<std::optional<QByteArray>> FileAccountPhotoCache::fetch(QUrl url) {
  // A client of its own for each download, gone when it ends.
  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  // With this policy Qt holds each redirect until redirectAllowed() is emitted, which lets the
  // handler below judge the next address before it is contacted.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  if (!trustedCas_.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The extra certificates are added to the system's, not put in their place.
    tls.setCaCertificates(tls.caCertificates() + trustedCas_);
    request.setSslConfiguration(tls);
  }
  QNetworkReply* reply = manager->get(request);
  auto answer = std::make_shared<PhotoAnswer>();
  const qint64 maxBytes = kMaxBytes;
  auto refuse = [reply, answer](QString reason) {
    if (answer->refusal) return;
    // The reason is stored before abort(), which itself makes the reply fail. A timeout is thus
    // logged as "timeout" and not as "network", and the first reason wins.
    answer->refusal = std::move(reason);
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refuse](const QUrl& next) {
    if (next.scheme() != QStringLiteral("https") || next.host().isEmpty()) {
      refuse(QStringLiteral("redirect_not_https"));
      return;
    }
    emit reply->redirectAllowed();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse, maxBytes] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The head of a redirect would otherwise be refused for its status. A 302 with a Location
    // passes on, while a 304 without one is refused as "status_304".
    if (status >= 300 && status < 400 && reply->hasRawHeader("location")) return;  // followed
    if (auto refusal = photoHeadRefusal(*reply, maxBytes)) refuse(*refusal);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, answer, maxBytes] {
    if (answer->refusal) return;
    readPhotoBounded(*reply, *answer, maxBytes);
    if (answer->refusal) reply->abort();
  });
  // Started once, so the limit covers the whole download including its redirects. From the wait
  // below onward only locals are used, so the cache may be destroyed meanwhile.
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, reply,
                   [refuse] { refuse(QStringLiteral("timeout")); });
  limit.start(timeout_);
  // A reply that has already finished will not emit finished() again, and waiting for it would
  // never end.
  if (!reply->isFinished()) {
    auto finishing = qCoro(reply, &QNetworkReply::finished);
    co_await finishing;
  }
  limit.stop();
  if (!answer->refusal) {
    if (reply->error() != QNetworkReply::NoError) {
      answer->refusal = QStringLiteral("network");
    } else if (auto refusal = photoHeadRefusal(*reply, maxBytes)) {
      answer->refusal = refusal;
    } else {
      // Picks up bytes that arrived after the last readyRead, still within the limit.
      readPhotoBounded(*reply, *answer, maxBytes);
      if (!answer->refusal && answer->body.isEmpty()) answer->refusal = QStringLiteral("empty");
    }
  }
  // This may be running inside a signal of the reply, so neither it nor its manager can be deleted
  // directly.
  reply->deleteLater();
  manager.release()->deleteLater();
  if (answer->refusal) {
    logPhotoRefusal(*answer->refusal);
    co_return std::nullopt;
  }
  QByteArray body = answer->body;
  co_return body;
}

}  // namespace vellora::cloud
