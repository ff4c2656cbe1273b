#pragma once

// The temporary read credential of object storage that the media API hands out, and the one
// kept copy that every storage read shares. The secret and the session token never reach a log
// or a text form.

#include "app/core/clock.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vellora::backup {

struct MediaReadCredential {
  QString accessKeyId;
  QString secretAccessKey;
  QString sessionToken;
  QDateTime expiresAt;  // UTC
  QString bucket;
  QUrl endpoint;
  QString region;
  QString prefix;  // the account's own key prefix, ending in "/"

  // "MediaReadCredential(prefix: <prefix>, expiresAt: <ISO time>)": the expiry only.
  QString toString() const;
  friend bool operator==(const MediaReadCredential&, const MediaReadCredential&) = default;
};

// True when now plus margin lies strictly before the credential's expiry.
bool credentialValidFor(const MediaReadCredential& credential, const QDateTime& now,
                        std::chrono::milliseconds margin);

// Asks the cloud for a new read credential; throws when it cannot.
class ReadCredentialFetcher {
 public:
  virtual ~ReadCredentialFetcher() = default;
  virtual QCoro::Task<MediaReadCredential> fetchReadCredential() = 0;
};

// The one kept credential: handed out while more than 10 minutes of it remain, else replaced
// by a fresh one. Calls are not merged (two that find none both fetch, the later answer stays);
// a failed fetch throws and leaves the kept one as it was. UI thread only.
class ReadCredentialProvider {
 public:
  static constexpr std::chrono::minutes kMargin{10};

  ReadCredentialProvider(ReadCredentialFetcher& fetcher, const core::Clock& clock)
      : fetcher_(fetcher), clock_(clock) {}
  ~ReadCredentialProvider() { *alive_ = false; }
  ReadCredentialProvider(const ReadCredentialProvider&) = delete;
  ReadCredentialProvider& operator=(const ReadCredentialProvider&) = delete;

  QCoro::Task<MediaReadCredential> credential();
  // Storage answered 403: the next call fetches.
  void forget() { kept_.reset(); }
  const std::optional<MediaReadCredential>& kept() const { return kept_; }

 private:
  ReadCredentialFetcher& fetcher_;
  const core::Clock& clock_;
  std::optional<MediaReadCredential> kept_;
  // A fetch that outlives the provider must not write into it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::backup
