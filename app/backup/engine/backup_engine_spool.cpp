/*
 * Keeps the thumbnails and previews of a batch on disk, in one folder per batch under the cache
 * location, so that they can be read back by batch and content id. Writing ends each item with an
 * empty marker file, and reading ignores an item without one. The file work runs as jobs on the
 * global thread pool. A standard exception, whether from a bad batch id or from the disk, is
 * logged by its type name and becomes an empty or false result, so callers see a missing spool
 * instead of an error.
 */
#include "app/backup/engine/backup_engine.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/worker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <exception>
#include <stdexcept>

namespace vellora::backup {
namespace {

// A spool file that could not be written, read or removed; its path stays out of the logs.
class SpoolFileError : public std::runtime_error {
 public:
  SpoolFileError() : std::runtime_error("spool file operation failed") {}
};

// The suffixes are appended to the content id, so content "abc" may own abc.t, abc.s and abc.ok.
const QString kSpoolComplete = QStringLiteral(".ok");
const QString kSpoolThumbnail = QStringLiteral(".t");
const QString kSpoolPreview = QStringLiteral(".s");

// Writes the whole file and hands it to the system before the next one begins.
void writeSpoolFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw SpoolFileError();
  // A short write counts as a failure, and flushing here brings out errors that buffering would
  // otherwise delay.
  if (file.write(bytes) != bytes.size() || !file.flush()) throw SpoolFileError();
  file.close();
  // Closing can fail too, so the error is read once more afterwards.
  if (file.error() != QFileDevice::NoError) throw SpoolFileError();
}

std::optional<QByteArray> readSpoolFile(const QString& path) {
  QFile file(path);
  // Absence is a normal answer, since an item may have been spooled without this picture; only a
  // file that exists but cannot be read throws.
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw SpoolFileError();
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw SpoolFileError();
  return bytes;
}

void removeSpoolTree(const QString& path) {
  QDir dir(path);
  // A folder that is already gone counts as removed, so removal can be repeated.
  if (!dir.exists()) return;
  if (!dir.removeRecursively()) throw SpoolFileError();
}

}  // namespace

// Runs the job on the pool and resumes with its result. On a standard exception it logs the
// failure prefix followed by the error's type name and returns the fallback; anything else thrown
// still reaches the caller.
template <typename T>
QCoro::Task<T> BackupEngine::spoolJob(std::function<T()> job, QString failure, T fallback) {
  try {
    auto running = core::runIn(QThreadPool::globalInstance(), std::move(job));
    T result = co_await std::move(running);
    co_return result;
  } catch (const std::exception& e) {
    core::logLine(u"backup", failure + core::errorTypeName(e));
  }
  co_return fallback;
}

QString BackupEngine::spoolRoot() {
  // Resolved on first use and kept for later calls.
  if (!spoolRoot_) {
    spoolRoot_ = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                 QStringLiteral("/backup/spool");
  }
  return *spoolRoot_;
}

QString BackupEngine::spoolFolder(const QString& batchId) {
  // The id becomes a folder name. Dots and slashes do not match, so it cannot be ".." or a nested
  // path. An empty id is refused as well; it would otherwise name the spool root, and removing
  // that batch would delete every other one.
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  if (!valid.match(batchId).hasMatch()) {
    throw MediaArgumentError(QStringLiteral("batchId"),
                             QStringLiteral("de 1 a 128 letras, dígitos, \"_\" ou \"-\""));
  }
  return spoolRoot() + u'/' + batchId;
}

QCoro::Task<> BackupEngine::writeSpool(QString batchId, std::vector<PreparedItem> items) {
  QString folder;
  // The folder is worked out before the job exists, outside the catch in spoolJob, so a refused id
  // has to be caught here.
  try {
    folder = spoolFolder(batchId);
  } catch (const std::exception& e) {
    core::logLine(u"backup", QStringLiteral("o spool não gravou: ") + core::errorTypeName(e));
    co_return;
  }
  std::vector<std::pair<QString, SpooledItem>> files;
  files.reserve(items.size());
  for (const PreparedItem& item : items) {
    // The job gets its own list of ids and pictures and so never touches the prepared items from
    // the pool thread.
    files.emplace_back(item.content.contentId(), SpooledItem{item.thumbnail, item.preview});
  }
  auto writing = spoolJob<bool>(
      [folder, files = std::move(files)] {
        // Creates missing parents too, and succeeds if the folder is already there.
        if (!QDir().mkpath(folder)) throw SpoolFileError();
        const QDir dir(folder);
        for (const auto& [contentId, spooled] : files) {
          if (spooled.thumbnail) {
            writeSpoolFile(dir.filePath(contentId + kSpoolThumbnail), *spooled.thumbnail);
          }
          if (spooled.preview) {
            writeSpoolFile(dir.filePath(contentId + kSpoolPreview), *spooled.preview);
          }
          // The marker must come last. If writing stops between the thumbnail and the preview of a
          // new item, no marker exists and readSpool reports nothing instead of half an item. An
          // item with neither picture still gets a marker.
          writeSpoolFile(dir.filePath(contentId + kSpoolComplete), QByteArray());
        }
        return true;
      },
      QStringLiteral("o spool não gravou: "), false);
  co_await std::move(writing);
}

QCoro::Task<std::optional<SpooledItem>> BackupEngine::readSpool(QString batchId,
                                                                QString contentId) {
  QString folder;
  try {
    folder = spoolFolder(batchId);
  } catch (const std::exception& e) {
    core::logLine(u"backup", QStringLiteral("o spool não leu: ") + core::errorTypeName(e));
    co_return std::nullopt;
  }
  if (!isContentId(contentId)) co_return std::nullopt;  // never a path of its own
  auto reading = spoolJob<std::optional<SpooledItem>>(
      [folder, contentId]() -> std::optional<SpooledItem> {
        const QDir dir(folder);
        // No marker gives nullopt, while a marker without pictures gives a SpooledItem with both
        // fields empty; callers can tell the two apart.
        if (!QFile::exists(dir.filePath(contentId + kSpoolComplete))) return std::nullopt;
        SpooledItem spooled;
        spooled.thumbnail = readSpoolFile(dir.filePath(contentId + kSpoolThumbnail));
        spooled.preview = readSpoolFile(dir.filePath(contentId + kSpoolPreview));
        return spooled;
      },
      QStringLiteral("o spool não leu: "), std::nullopt);
  const std::optional<SpooledItem> spooled = co_await std::move(reading);
  co_return spooled;
}

QCoro::Task<> BackupEngine::removeSpoolFolder(QString batchId) {
  QString folder;
  try {
    folder = spoolFolder(batchId);
  } catch (const std::exception& e) {
    core::logLine(u"backup", QStringLiteral("o spool não saiu: ") + core::errorTypeName(e));
    co_return;
  }
  auto removing = spoolJob<bool>(
      [folder] {
        removeSpoolTree(folder);
        return true;
      },
      QStringLiteral("o spool não saiu: "), false);
  co_await std::move(removing);
}

QCoro::Task<> BackupEngine::clearSpool() {
  // Copied before the job starts, so the cached member is not read from the pool thread.
  const QString root = spoolRoot();
  auto removing = spoolJob<bool>(
      [root] {
        // Takes the folders of all batches; the next writeSpool creates the path again.
        removeSpoolTree(root);
        return true;
      },
      QStringLiteral("o spool não saiu: "), false);
  co_await std::move(removing);
}

}  // namespace vellora::backup
