/*
 * Fetches one original into a temporary file, verifies it and registers it with the library.
 * downloadOne checks the catalog and the device first, takes the verified file from
 * downloadOriginal, hands it to the library, then saves the fingerprint and updates the index.
 * Both methods look the record up through cloudRecord, so each sees the snapshot of its own
 * moment. Temporary files are handled on the global pool by lambdas that carry copies, and
 * tempFolder_ is kept from one download to the next.
 */
#include "app/cloud/media/cloud_download_service.h"

#include "app/cloud/media/download_names.h"
#include "app/cloud/media/download_temp_folder.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QFile>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace vellora::cloud {
namespace {

// The result of the removal is ignored, so a file that is already gone is no error.
QCoro::Task<> removeDownloadTempFile(QString path) {
  auto removing = core::runIn(QThreadPool::globalInstance(), [path] { QFile::remove(path); });
  co_await std::move(removing);
}

}  // namespace

CloudDownloadService::CloudDownloadService(
    backup::CatalogChangeUploader& uploader, StorageDownloader& storage,
    library::LibraryService& library, library::LibraryIndex& index, database::CatalogStore& catalog,
    backup::ContentHasher& hasher, const core::Clock& clock, QString tempBase)
    : uploader_(uploader),
      storage_(storage),
      library_(library),
      index_(index),
      catalog_(catalog),
      hasher_(hasher),
      clock_(clock),
      tempBase_(std::move(tempBase)) {}

std::optional<database::CatalogMediaEntry> CloudDownloadService::cloudRecord(
    const QString& contentId) const {
  const auto& media = uploader_.snapshot().media();
  const auto found = media.constFind(contentId);
  if (found == media.cend() || found->deleted || !found->media || found->media->trashedAt) {
    return std::nullopt;
  }
  // Returned as a copy, so callers may hold it across an await while the snapshot moves on.
  return *found;
}

QCoro::Task<DownloadOutcome> CloudDownloadService::downloadOne(
    QString contentId, std::function<void(double)> progress) {
  core::assertUiThread("CloudDownloadService::downloadOne");
  const std::optional<database::CatalogMediaEntry> record = cloudRecord(contentId);
  if (!record) co_return DownloadOutcome::failed(u"not_in_cloud"_s);
  auto checking = fingerprintedOnDevice(contentId);
  if (co_await std::move(checking)) co_return DownloadOutcome::alreadyOnDevice();

  std::optional<QString> file;
  try {
    auto fetching = downloadOriginal(contentId, std::move(progress));
    file = co_await std::move(fetching);
  } catch (const backup::TransferNetworkException&) {
    // CloudDownloader::run compares this exact word to set networkFailed. No file needs removing,
    // as downloadOriginal deletes its own before it throws.
    co_return DownloadOutcome::failed(u"network"_s);
  }
  if (!file) co_return DownloadOutcome::failed(u"download"_s);

  // Stands when the library returns no file, so that case needs no branch.
  DownloadOutcome outcome = DownloadOutcome::failed(u"save"_s);
  std::exception_ptr failure;
  try {
    const database::CatalogMedia& media = *record->media;
    auto adding = library_.addDownloadedFile(*file, downloadFileName(media, contentId),
                                             QDateTime::fromMSecsSinceEpoch(media.takenAt));
    const std::optional<library::LibraryService::DownloadedFile> added = co_await std::move(adding);
    if (added) {
      // Another size means the library holds some other file under that name: no fingerprint.
      if (added->size == media.size) {
        // Ties the library key to the content id, which is what fingerprintedOnDevice looks for on
        // the next request. With a different size only this step is left out; the item still
        // enters the index and counts as downloaded.
        database::MediaFingerprint fingerprint{added->entry.key(),
                                               added->modifiedAtMs,
                                               added->size,
                                               contentId,
                                               std::nullopt,
                                               std::nullopt,
                                               clock_.now().toMSecsSinceEpoch()};
        auto saving = catalog_.cloud.saveMediaFingerprint(std::move(fingerprint));
        co_await std::move(saving);
      }
      index_.restoreItems({added->entry});
      outcome = DownloadOutcome::downloaded();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // C++ allows no co_await inside a catch handler, so the error is kept above, the file is removed
  // here on both paths, and only then is the error thrown again.
  auto removing = removeDownloadTempFile(*file);
  co_await std::move(removing);
  if (failure) std::rethrow_exception(failure);
  co_return outcome;
}

QCoro::Task<std::optional<QString>> CloudDownloadService::downloadOriginal(
    QString contentId, std::function<void(double)> progress) {
  core::assertUiThread("CloudDownloadService::downloadOriginal");
  const std::optional<database::CatalogMediaEntry> record = cloudRecord(contentId);
  if (!record || !database::isCatalogContentId(contentId)) co_return std::nullopt;

  // Empty until the temporary file exists, which tells the cleanup below whether there is anything
  // to delete.
  QString file;
  bool verified = false;
  std::exception_ptr failure;
  try {
    auto folding = temporaryFolder();
    const QString folder = co_await std::move(folding);
    const QString name = downloadFileName(*record->media, contentId);
    auto creating = core::runIn(QThreadPool::globalInstance(),
                                [folder, name] { return createDownloadTempFile(folder, name); });
    file = co_await std::move(creating);
    auto streaming = storage_.download(contentId, file, std::move(progress));
    if (co_await std::move(streaming)) {
      // The hash is taken from the file on disk, so it covers what was written and not just what
      // was received. The content id is the digest's own text, so comparing strings is enough.
      auto hashing = hasher_.hashFileSha256(file);
      const QString digest = co_await std::move(hashing);
      verified = digest == contentId;
      if (!verified) {
        core::logLine(u"nuvem", u"o original baixado não bate com a identidade"_s);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The caller owns the file from here and has to remove it; the ways out below delete it first.
  if (verified) co_return file;
  if (!file.isEmpty()) {
    auto removing = removeDownloadTempFile(file);
    co_await std::move(removing);
  }
  if (failure) {
    try {
      // Thrown again only to sort it by type: a network failure goes on to the caller, anything
      // else is logged and ends as no file.
      std::rethrow_exception(failure);
    } catch (const backup::TransferNetworkException&) {
      throw;
    } catch (...) {
      core::logLine(u"nuvem", u"falha ao baixar o original: "_s + core::errorTypeName(failure));
    }
  }
  co_return std::nullopt;
}

QCoro::Task<bool> CloudDownloadService::fingerprintedOnDevice(QString contentId) {
  auto loading = catalog_.cloud.loadMediaFingerprints();
  const QHash<QString, database::MediaFingerprint> fingerprints = co_await std::move(loading);
  // Read after the await, so the keys are current. A fingerprint alone is not enough: one whose
  // item has left the index must not block a new download.
  const library::ItemsByKey inIndex = index_.state().byKey();
  for (const database::MediaFingerprint& fingerprint : fingerprints) {
    if (fingerprint.contentId == contentId && inIndex.contains(fingerprint.assetId)) {
      co_return true;
    }
  }
  co_return false;
}

QCoro::Task<QString> CloudDownloadService::temporaryFolder() {
  // Worked out again only when the one in use went away or stopped being ours.
  auto checking =
      core::runIn(QThreadPool::globalInstance(), [kept = tempFolder_, base = tempBase_] {
        // Works on copies because it runs on a worker; the member is written back after the await.
        // On the first call kept is empty and the folder is worked out from base.
        if (!kept.isEmpty() && isOwnDownloadTempFolder(kept)) return kept;
        return ensureDownloadTempFolder(base);
      });
  tempFolder_ = co_await std::move(checking);
  co_return tempFolder_;
}

}  // namespace vellora::cloud
