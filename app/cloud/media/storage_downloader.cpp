/*
 * Runs credential, key, URL, signature and transfer as one pass, and turns the HTTP status into
 * true, false or an exception. A second pass builds all of them again from the credential the
 * provider gives after forgetting the first.
 */
#include "app/cloud/media/storage_downloader.h"

#include "app/backup/transfer/storage_signing.h"
#include "app/core/ui_thread.h"

namespace vellora::cloud {

QCoro::Task<bool> StorageDownloader::download(QString contentId, QString file,
                                              std::function<void(double)> progress) {
  core::assertUiThread("StorageDownloader::download");
  for (int attempt = 1;; ++attempt) {
    auto fetching = credentials_.credential();
    const backup::MediaReadCredential credential = co_await std::move(fetching);
    const QString key =
        backup::storageObjectKey(credential, backup::MediaObjectKind::original, contentId);
    const QUrl url = backup::storageObjectUri(credential, key);
    const backup::MediaHeaders headers =
        backup::signedGetHeaders(credential.accessKeyId, clock_.now(), credential.region,
                                 credential.secretAccessKey, credential.sessionToken, url);
    // The file and progress are not moved, because a second pass needs them again.
    auto streaming = transfers_.downloadToFile(url, headers, file, progress);
    const int status = co_await std::move(streaming);
    if (status >= 200 && status <= 299) co_return true;
    if (status == 404) co_return false;
    // A second 403 skips this branch and is thrown below as "download_403", which ends the loop.
    if (status == 403 && attempt == 1) {
      // An expired credential or a refused signature: once more with a fresh one.
      credentials_.forget();
      continue;
    }
    throw backup::TransferNetworkException(QStringLiteral("download_") + QString::number(status));
  }
}

}  // namespace vellora::cloud
