#pragma once

#include "app/core/clock.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace vellora::views {

// Where a temporary read credential may read in object storage.
struct StorageParameters {
  QString endpoint;
  QString bucket;
  QString region;
  QString accessKey;
  QString secret;
  QString sessionToken;

  friend bool operator==(const StorageParameters&, const StorageParameters&) = default;
};

// A temporary read credential for object storage. Its text form shows only the expiry: the
// keys never reach a log.
struct MediaReadCredential {
  QDateTime expiresAt;
  QString keyPrefix;
  StorageParameters storage;

  QString toString() const;
  friend bool operator==(const MediaReadCredential&, const MediaReadCredential&) = default;
};

// Whether the credential stays valid for more than `margin` from `now`.
inline bool credentialValidFor(const MediaReadCredential& credential, const QDateTime& now,
                               std::chrono::milliseconds margin) {
  return credential.expiresAt > now.addMSecs(margin.count());
}

// Asks the cloud for a new read credential; throws when it cannot.
class ReadCredentialFetcher {
 public:
  virtual ~ReadCredentialFetcher() = default;
  virtual QCoro::Task<MediaReadCredential> fetchReadCredential() = 0;
};

// The app's one cache of the read credential: handed out while more than 10 minutes of it
// remain, else replaced by a fresh one. Calls are not merged (two that find none both fetch,
// the later stays); a failed fetch throws and leaves the cache as it was. UI thread only.
class ReadCredentialProvider {
 public:
  static constexpr std::chrono::minutes kMargin{10};

  ReadCredentialProvider(ReadCredentialFetcher& fetcher, const core::Clock& clock)
      : fetcher_(fetcher), clock_(clock) {}

  QCoro::Task<MediaReadCredential> credential();
  // Storage answered 403: the cached credential is not used again.
  void drop() { cached_.reset(); }
  const std::optional<MediaReadCredential>& cached() const { return cached_; }

 private:
  ReadCredentialFetcher& fetcher_;
  const core::Clock& clock_;
  std::optional<MediaReadCredential> cached_;
};

}  // namespace vellora::views
