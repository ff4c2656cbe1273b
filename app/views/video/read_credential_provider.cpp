/*
 * Serves the cached credential while it outlasts the margin, else waits for a fetched one and
 * stores it.
 */
#include "app/views/video/read_credential_provider.h"

namespace vellora::views {

QString MediaReadCredential::toString() const {
  return QStringLiteral("MediaReadCredential(expires %1)").arg(expiresAt.toString(Qt::ISODate));
}

QCoro::Task<MediaReadCredential> ReadCredentialProvider::credential() {
  // With expiry at 12:00, a call at 11:49 reuses it and one at 11:50 fetches.
  if (cached_ && credentialValidFor(*cached_, clock_.now(), kMargin)) co_return *cached_;
  auto fetching = fetcher_.fetchReadCredential();
  MediaReadCredential fresh = co_await std::move(fetching);
  cached_ = fresh;
  co_return fresh;
}

}  // namespace vellora::views
