// Files downloaded from the cloud join the library through the download folder.

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"
#include "app/database/library_index_dao.h"
#include "app/library/download_folder_store.h"
#include "app/library/download_target.h"
#include "app/library/library_service.h"
#include "app/library/scan_changes.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace vellora::library {

// Brings a file fetched from the cloud into the library by way of the download folder. The public
// call only queues the work on the service's exclusive lock; the inner method then finds the root,
// picks a free target name, copies, dates, scans and reads the new row back. Each step needs the
// one before it, and file work runs on the global thread pool while the index is asked through
// awaited queries.
QCoro::Task<std::optional<LibraryService::DownloadedFile>> LibraryService::addDownloadedFile(
    QString file, QString name, QDateTime takenAt) {
  core::assertUiThread("LibraryService::addDownloadedFile");
  auto adding = runExclusive([this, file = std::move(file), name = std::move(name), takenAt] {
    return addDownloadedFileNow(file, name, takenAt);
  });
  co_return co_await std::move(adding);
}

QCoro::Task<std::optional<LibraryService::DownloadedFile>> LibraryService::addDownloadedFileNow(
    QString file, QString name, QDateTime takenAt) {
  auto finding = downloads_.downloadRoot();
  std::optional<LibraryRoot> root = co_await std::move(finding);
  if (!root) co_return std::nullopt;
  // The stored state of the root may be stale, so its access is renewed before anything is written
  // to its path.
  auto refreshing = refreshRootAccess(*root);
  root = co_await std::move(refreshing);
  if (!root || !root->available) co_return std::nullopt;

  const QString folder = root->path;
  const QString safeName = safeDownloadName(name);
  auto reserving = core::runIn(QThreadPool::globalInstance(), [folder, safeName] {
    return uniqueDownloadTarget(folder, safeName);
  });
  const std::optional<QString> target = co_await std::move(reserving);
  if (!target) co_return std::nullopt;

  std::exception_ptr failure;
  try {
    auto copying = core::runIn(QThreadPool::globalInstance(),
                               [file, to = *target] { copyIntoDownloadTarget(file, to); });
    co_await std::move(copying);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"biblioteca",
                  u"falha ao gravar na pasta do Baixar: "_s + core::errorTypeName(failure));
    // A failed copy may leave part of a file at the target; it goes before the lock is released,
    // so that no later scan indexes it.
    auto removing =
        core::runIn(QThreadPool::globalInstance(), [to = *target] { QFile::remove(to); });
    co_await std::move(removing);
    co_return std::nullopt;
  }

  try {
    auto dating = core::runIn(QThreadPool::globalInstance(), [to = *target, takenAt] {
      setDownloadFileTime(to, takenAt.toMSecsSinceEpoch());
    });
    co_await std::move(dating);
  } catch (...) {
    failure = std::current_exception();
  }
  // A date that could not be set is only logged: the file is whole and still joins the library.
  if (failure) {
    core::logLine(u"biblioteca",
                  u"a data do arquivo baixado não foi gravada: "_s + core::errorTypeName(failure));
  }

  // The scan comes after the dating, so that the index records the time just set.
  auto scanning = scanRoot(root->id, QStringList{QString()});
  co_await std::move(scanning);

  const QString fileName = QFileInfo(*target).fileName();
  auto listing = queryFolderItems(db_, root->id);
  const std::vector<FolderItem> items = co_await std::move(listing);
  std::optional<QString> itemId;
  for (const FolderItem& item : items) {
    // The file lies directly in the root, so its relative path is the bare name: "a.jpg" matches,
    // "sub/a.jpg" does not.
    if (item.relPath == fileName) itemId = item.id;
  }
  if (!itemId) co_return std::nullopt;
  database::LibraryIndexDao dao(db_);
  auto reading = dao.queryLibraryItemById(*itemId);
  const std::optional<database::LibraryItemRow> row = co_await std::move(reading);
  if (!row) co_return std::nullopt;
  co_return DownloadedFile{itemFromRow(*row), row->modifiedAt.toMSecsSinceEpoch(), row->size};
}

}  // namespace vellora::library
