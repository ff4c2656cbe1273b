#pragma once

#include "app/cloud/account/auth_provider.h"
#include "app/cloud/account/loopback_redirect_listener.h"
#include "app/cloud/api/sync_http_client.h"

#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vellora::cloud {

// The OAuth client and the provider's endpoints, fixed when the app is built.
struct GoogleSignInSettings {
  QString clientId;
  QUrl authorizationEndpoint;
  QUrl tokenEndpoint;
  QUrl revocationEndpoint;  // empty: tokens are only forgotten at sign-out

  static GoogleSignInSettings fromBuild();
};

// Opens an address in the system browser; false when none could be opened.
using UrlLauncher = std::function<bool(const QUrl&)>;
bool openInSystemBrowser(const QUrl& url);

// Sign-in through the system browser: the authorization-code flow with PKCE (S256) and a
// random state, the browser coming back to a listener on 127.0.0.1, and the code exchanged at
// the token endpoint over HTTPS for an identity token. The wait for the browser ends with
// cancel() or after five minutes. Codes, verifiers and tokens are never logged.
// UI thread only.
class GoogleAuthProvider final : public AuthProvider {
 public:
  static constexpr std::chrono::milliseconds kBrowserWait{5 * 60 * 1000};
  static inline const QString kScopes = QStringLiteral("openid email profile");

  GoogleAuthProvider(GoogleSignInSettings settings, UrlLauncher launcher,
                     QList<QSslCertificate> trustedCas = {},
                     std::chrono::milliseconds browserWait = kBrowserWait);
  ~GoogleAuthProvider() override;
  GoogleAuthProvider(const GoogleAuthProvider&) = delete;
  GoogleAuthProvider& operator=(const GoogleAuthProvider&) = delete;

  // Only when the build carries the client id and its endpoints: without them the dialog shows
  // the not-available note instead of a button that can only fail.
  bool available() const override;
  // Once per run: whether the client id and the endpoints are there and speak https.
  QCoro::Task<bool> ensureInitialized() override;
  QCoro::Task<ProviderSignInResult> signIn() override;
  // Forgets the provider's tokens, revoking them first when a revocation endpoint is set.
  QCoro::Task<> signOut() override;
  // Ends a wait for the browser as canceled (the dialog's cancel and Escape).
  void cancel() override;
  bool waitingForBrowser() const override { return !listener_.isNull(); }

 private:
  struct Exchange;
  QCoro::Task<std::optional<Exchange>> exchangeCode(QString code, QString verifier,
                                                    QUrl redirectUri);

  GoogleSignInSettings settings_;
  UrlLauncher launcher_;
  QList<QSslCertificate> trustedCas_;
  std::chrono::milliseconds browserWait_;
  std::optional<bool> initialized_;
  std::unique_ptr<SyncHttpClient> tokenClient_;
  std::unique_ptr<SyncHttpClient> revocationClient_;
  QPointer<LoopbackRedirectListener> listener_;
  QString providerAccessToken_;
  QString providerRefreshToken_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::cloud
