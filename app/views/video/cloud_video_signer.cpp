/*
 * Makes a signed, time-limited address for an original from a freshly requested read credential.
 */
#include "app/views/video/cloud_video_signer.h"

#include "app/backup/transfer/storage_signing.h"
#include "app/core/ui_thread.h"

namespace vellora::views {

std::chrono::microseconds CloudVideoSigner::addressLifetime(std::chrono::microseconds remaining) {
  using std::chrono::microseconds;
  // Keeps the lifetime between 60 seconds and one hour: 2 hours left gives 1 hour, 25 minutes
  // stays 25, and 45 seconds or an expired credential gives 60 seconds.
  if (remaining > microseconds(3'599'999'999)) return std::chrono::hours(1);
  if (remaining <= microseconds(59'999'999)) return std::chrono::seconds(60);
  return remaining;
}

QCoro::Task<QString> CloudVideoSigner::signedUrl(QString contentId) {
  core::assertUiThread("CloudVideoSigner::signedUrl");
  auto fetching = credentials_.credential();
  const backup::MediaReadCredential credential = co_await fetching;
  // Read after the wait, so the time left is measured from the moment of signing.
  const QDateTime now = clock_.now();
  const std::chrono::microseconds remaining(now.msecsTo(credential.expiresAt) * 1000);
  const QString key =
      backup::storageObjectKey(credential, backup::MediaObjectKind::original, contentId);
  const QUrl address = backup::presignGetUrl(
      credential.accessKeyId,
      std::chrono::duration_cast<std::chrono::milliseconds>(addressLifetime(remaining)), now,
      credential.region, credential.secretAccessKey, credential.sessionToken,
      backup::storageObjectUri(credential, key));
  // Fully encoded, because the default form decodes some escapes and could alter the signed query.
  co_return address.toString(QUrl::FullyEncoded);
}

}  // namespace vellora::views
