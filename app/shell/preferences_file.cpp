/*
 * Keeps one JSON object in memory and mirrors it to disk from pool threads. value(), values() and
 * write() first await ensureLoaded(), which fills values_ through readFile(). write() then changes
 * the object at once, waits its turn on writing_ and hands a serialized copy to writeFile(). The
 * pool lambdas get copies of the path and the bytes and never touch values_.
 */
#include "app/shell/preferences_file.h"

#include "app/core/log.h"
#include "app/core/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vellora::shell {
namespace {

// A free name beside the file for contents that could not be read.
QString asideName(const QString& path) {
  QString candidate = path + QStringLiteral(".unreadable");
  // rename() silently replaces an existing target, so a taken name would cost an earlier copy.
  // With ".unreadable" and ".unreadable-1" both present, the loop ends at ".unreadable-2".
  for (int n = 1; QFileInfo::exists(candidate); ++n) {
    candidate = path + QStringLiteral(".unreadable-") + QString::number(n);
  }
  return candidate;
}

// A missing file is a normal first start and gives an empty object. A failed open or read throws
// instead, for an empty result would let the next write replace contents that are still there.
QJsonObject readFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreferencesFileException(QStringLiteral("cannot open ") + path + QStringLiteral(": ") +
                                   file.errorString());
  }
  const QByteArray bytes = file.readAll();
  // readAll() returns whatever it got and reports no failure itself. Without this check a
  // half-read file would look like bad contents and be moved aside.
  if (file.error() != QFileDevice::NoError) {
    throw PreferencesFileException(QStringLiteral("cannot read ") + path + QStringLiteral(": ") +
                                   file.errorString());
  }
  file.close();
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  // An empty file fails to parse, and an array such as [1] parses but is no object; both go on to
  // be moved aside.
  if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object();

  // Bad contents: keep them aside for whoever wants them back, and start afresh.
  const QString aside = asideName(path);
  // When the move fails the load must fail too: returning an empty object would let the next write
  // overwrite the bytes.
  if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
    throw PreferencesFileException(QStringLiteral("cannot move aside ") + path +
                                   QStringLiteral(": ") +
                                   QString::fromLocal8Bit(std::strerror(errno)));
  }
  core::logLine(u"preferências", QStringLiteral("o arquivo de preferências não era legível; "
                                                "foi guardado como ") +
                                     QFileInfo(aside).fileName());
  return {};
}

// The temporary file sits in the target's folder because rename() works only within one file
// system. Its name is fixed, so two calls for one path must not overlap; write() holds writing_ to
// ensure that.
void writeFile(const QString& path, const QByteArray& bytes) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw PreferencesFileException(QStringLiteral("cannot create ") + folder);
  }
  const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
  // O_TRUNC drops what an interrupted write may have left under this name; 0600 lets only the
  // owner read a newly created file.
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Always throws, so the code after a call to it is not reached. errno is turned into text first,
  // since close() and unlink() may change it.
  auto fail = [&](const char* step) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.constData());
    throw PreferencesFileException(
        QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(step), path, reason));
  };
  if (fd < 0) fail("create");
  qsizetype written = 0;
  // write() may take fewer bytes than asked: if it takes 4096 of 5000, the next round sends the
  // remaining 904 from offset 4096. An interrupted call is simply repeated.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    written += n;
  }
  // Must come before the rename; otherwise a crash could leave the final name on a file whose data
  // never reached the disk.
  if (::fsync(fd) != 0) fail("sync");
  // fail() does not serve here: it would close the descriptor a second time, when another thread
  // may already have been given the same number.
  if (::close(fd) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(tmp.constData());
    throw PreferencesFileException(QStringLiteral("cannot close ") + path + u' ' + reason);
  }
  if (std::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(tmp.constData());
    throw PreferencesFileException(QStringLiteral("cannot rename onto ") + path + u' ' + reason);
  }
}

}  // namespace

PreferencesFile::PreferencesFile(QString path) : path_(std::move(path)) {}

PreferencesFile::~PreferencesFile() = default;

std::shared_ptr<PreferencesFile> PreferencesFile::shared() {
  // Qt builds this folder from the application's names, so they must be set before the first call;
  // the path is not worked out again.
  static std::shared_ptr<PreferencesFile> instance = std::make_shared<PreferencesFile>(
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
      QStringLiteral("/preferences.json"));
  return instance;
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<bool> PreferencesFile::ensureLoaded() {
  if (values_) co_return true;
  auto load = [this]() -> QCoro::Task<bool> {
    const QString path = path_;
    auto read = core::runIn(QThreadPool::globalInstance(), [path] { return readFile(path); });
    // An exception leaves here before values_ is set, so a later call finds it empty and starts a
    // new load.
    QJsonObject loaded = co_await std::move(read);
    // Writes wait for the load, so nothing else can have filled values_ meanwhile.
    if (!values_) values_ = std::move(loaded);
    co_return true;
  };
  auto shared = loading_.run(load);
  co_return co_await std::move(shared);
}

QCoro::Task<std::optional<QJsonValue>> PreferencesFile::value(QString key) {
  auto loaded = ensureLoaded();
  co_await std::move(loaded);
  const auto it = values_->constFind(key);
  // A stored JSON null is found and returned as a value; only a missing key gives none.
  if (it == values_->constEnd()) co_return std::nullopt;
  co_return it.value();
}

QCoro::Task<QJsonObject> PreferencesFile::values() {
  auto loaded = ensureLoaded();
  co_await std::move(loaded);
  // A copy of our own: co_return moves from what it is given.
  QJsonObject copy = *values_;
  co_return copy;
}

QCoro::Task<> PreferencesFile::write(QString key, std::optional<QJsonValue> value) {
  auto loaded = ensureLoaded();
  co_await std::move(loaded);
  // Memory changes before the file does, so value() sees the new state while the write is still
  // waiting, and keeps it if the write fails.
  if (value) {
    values_->insert(key, *value);
  } else {
    values_->remove(key);
  }
  // One write at a time, in call order; each writes the newest values, so the last one wins.
  auto locking = writing_.lock();
  // The lock lives in the coroutine's frame until it ends, by return or exception, and so covers
  // the pool job too.
  core::AsyncMutex::Lock lock = co_await std::move(locking);
  // Taken only under the lock: if writes of b and c wait behind a, the one for b already stores c
  // as well.
  const QByteArray bytes = QJsonDocument(*values_).toJson(QJsonDocument::Indented);
  const QString path = path_;
  auto written =
      core::runIn(QThreadPool::globalInstance(), [path, bytes] { writeFile(path, bytes); });
  co_await std::move(written);
}

}  // namespace vellora::shell
