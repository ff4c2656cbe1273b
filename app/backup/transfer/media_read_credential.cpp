/*
 * Hands out one cached storage credential and fetches another once the kept one is too near its
 * expiry or has been dropped.
 */
#include "app/backup/transfer/media_read_credential.h"

#include "app/core/ui_thread.h"

namespace vellora::backup {

QString MediaReadCredential::toString() const {
  return QStringLiteral("MediaReadCredential(prefix: <prefix>, expiresAt: %1)")
      .arg(expiresAt.toUTC().toString(Qt::ISODateWithMs));
}

bool credentialValidFor(const MediaReadCredential& credential, const QDateTime& now,
                        std::chrono::milliseconds margin) {
  // Strict: with a margin of 10 minutes and expiry at 12:00, 11:49 passes and 11:50 does not.
  return now.addMSecs(margin.count()) < credential.expiresAt;
}

QCoro::Task<MediaReadCredential> ReadCredentialProvider::credential() {
  core::assertUiThread("ReadCredentialProvider::credential");
  if (kept_ && credentialValidFor(*kept_, clock_.now(), kMargin)) co_return *kept_;
  // Copied before the wait, since the provider may be gone afterwards and its members must not be
  // touched then.
  const std::shared_ptr<bool> alive = alive_;
  auto fetching = fetcher_.fetchReadCredential();
  MediaReadCredential fresh = co_await fetching;
  if (*alive) kept_ = fresh;
  co_return fresh;
}

}  // namespace vellora::backup
