/*
 * Turns signed GETs of stored objects into bytes in memory or a file on the disk. Both reads run
 * the same loop: sign, transfer, then judge the status, where a first 403 drops the credential and
 * goes round again. A transport failure leaves the loop at once as an exception, so only a status
 * can lead to a second GET. The steps that make and sync the file run on the serial worker and are
 * awaited, which keeps them in order around the download.
 */
#include "app/cloud/media/cloud_storage_reader.h"

#include "app/cloud/media/cloud_cache_files.h"
#include "app/core/ui_thread.h"

#include <QFile>

#include <string>

#include <fcntl.h>
#include <unistd.h>

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace vellora::cloud {

namespace {

bool isStorageReadSuccess(int status) {
  return status >= 200 && status <= 299;
}

// The transfer client's failure in the reader's terms.
[[noreturn]] void throwStorageReadFailure(const backup::TransferNetworkException& failure) {
  // Two reasons get a type of their own, so callers can tell an oversized body or a local file
  // failure from a storage failure. Any other reason becomes the message unchanged: "timeout"
  // gives StorageReadError("timeout").
  if (failure.reason() == u"too_large") throw CloudObjectTooLarge();
  if (failure.reason() == u"file") throw CloudCacheFileError("the cache file cannot be written");
  throw StorageReadError(failure.reason().toStdString());
}

[[noreturn]] void throwStorageStatus(int status) {
  throw StorageReadError("get_" + std::to_string(status));
}

// A new, empty owner-only file; the download then writes into it and its mode stays.
void makeStorageReadFile(const QString& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The 0600
  // mode counts only when this call creates the file; one already there is emptied and keeps its
  // mode.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw CloudCacheFileError("the cache file cannot be made");
  ::close(fd);
}

// The downloaded body on the disk before it is renamed into place.
void syncStorageReadFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A failed open skips fsync. The result is kept rather than thrown here, so the descriptor is
  // closed before the error leaves.
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) throw CloudCacheFileError("the cache file cannot be written");
}

}  // namespace

CloudStorageReader::CloudStorageReader(backup::ObjectTransferClient& transfers,
                                       StorageGetSigner& signer)
    : transfers_(transfers), signer_(signer) {}

QCoro::Task<std::optional<QByteArray>> CloudStorageReader::read(backup::MediaObjectKind kind,
                                                                QString contentId,
                                                                qint64 maxBytes) {
  core::assertUiThread("CloudStorageReader::read");
  // The loop has no bound of its own: each pass returns, throws, or continues, and it continues
  // only at attempt 0. So 403 then 200 gives the body, while 403 then 403 throws "get_403".
  for (int attempt = 0;; ++attempt) {
    // Signing belongs inside the loop: the second pass must pick up the credential that replaces
    // the forgotten one.
    auto signing = signer_.signedGet(kind, contentId);
    const SignedStorageGet get = co_await signing;
    backup::GetResult answer;
    try {
      auto getting = transfers_.get(get.url, get.headers, maxBytes);
      answer = co_await getting;
    } catch (const backup::TransferNetworkException& failure) {
      throwStorageReadFailure(failure);
    }
    if (isStorageReadSuccess(answer.status)) co_return std::move(answer.body);
    if (answer.status == 404) co_return std::nullopt;
    if (answer.status == 403 && attempt == 0) {
      signer_.forgetCredential();
      continue;
    }
    throwStorageStatus(answer.status);
  }
}

QCoro::Task<bool> CloudStorageReader::readInto(backup::MediaObjectKind kind, QString contentId,
                                               qint64 maxBytes, QString path) {
  core::assertUiThread("CloudStorageReader::readInto");
  // The file must exist before the download starts, or it would not get its owner-only mode from
  // here. A later 404 answers false with nothing here removing the file.
  auto making = files_.run([path] { makeStorageReadFile(path); });
  co_await making;
  for (int attempt = 0;; ++attempt) {
    auto signing = signer_.signedGet(kind, contentId);
    const SignedStorageGet get = co_await signing;
    int status = 0;
    try {
      auto downloading = transfers_.downloadToFile(get.url, get.headers, path, {}, maxBytes);
      status = co_await downloading;
    } catch (const backup::TransferNetworkException& failure) {
      throwStorageReadFailure(failure);
    }
    if (isStorageReadSuccess(status)) {
      // True is answered only after the sync, so the caller may rename the file into place. A
      // failed sync throws CloudCacheFileError even though the transfer succeeded.
      auto syncing = files_.run([path] { syncStorageReadFile(path); });
      co_await syncing;
      co_return true;
    }
    if (status == 404) co_return false;
    if (status == 403 && attempt == 0) {
      signer_.forgetCredential();
      continue;
    }
    throwStorageStatus(status);
  }
}

}  // namespace vellora::cloud
