#include "app/views/video/cloud_video_signer.h"

namespace vellora::views {

std::chrono::microseconds CloudVideoSigner::addressLifetime(std::chrono::microseconds remaining) {
  using std::chrono::microseconds;
  if (remaining > microseconds(3'599'999'999)) return std::chrono::hours(1);
  if (remaining <= microseconds(59'999'999)) return std::chrono::seconds(60);
  return remaining;
}

QCoro::Task<QString> CloudVideoSigner::signedUrl(QString contentId) {
  auto fetching = credentials_.credential();
  const MediaReadCredential credential = co_await std::move(fetching);
  const QDateTime now = clock_.now();
  const std::chrono::microseconds remaining(now.msecsTo(credential.expiresAt) * 1000);
  co_return signer_.presignOriginal(credential, contentId, addressLifetime(remaining), now);
}

}  // namespace vellora::views
