/*
 * Signs a user in with Google through the system browser and keeps the provider's tokens in memory
 * until sign-out. signIn() makes a fresh verifier and state, starts a loopback listener, opens the
 * authorization page and suspends until the listener reports; exchangeCode() then trades the code
 * for tokens. ensureInitialized() must succeed first, because it creates the HTTP clients that the
 * exchange and signOut() use. listener_ is set only during the browser wait, and it is what
 * cancel() acts on and what blocks a second sign-in.
 */
#include "app/cloud/account/google_auth_provider.h"

#include "app/cloud/account/google_sign_in_settings.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>
#include <vector>

namespace vellora::cloud {

// The access and refresh tokens are empty strings when the answer lacks them; only the identity
// token is required for a sign-in.
struct GoogleAuthProvider::Exchange {
  QString identityToken;
  QString accessToken;
  QString refreshToken;
};

namespace {

// Random bytes are drawn in 4-byte words, rounded up: 5 bytes would take 2 words and use the first
// 5 of their 8 bytes. For signIn(), 32 bytes become 43 characters, the shortest verifier PKCE
// admits, and 16 bytes become 22.
QByteArray randomBase64Url(int bytes) {
  std::vector<quint32> words(static_cast<std::size_t>((bytes + 3) / 4));
  // The system generator is cryptographically secure, which the verifier and the state need
  // because they must not be guessable.
  QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
  const QByteArray raw(reinterpret_cast<const char*>(words.data()), bytes);
  return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The hash is taken over the verifier's text, not over the random bytes behind it, because the
// server repeats the same hash on the code_verifier text it receives.
QByteArray pkceChallengeOf(const QByteArray& verifier) {
  return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray formEncoded(const QList<std::pair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    // Encoding both sides keeps a '&' or '=' inside a value from splitting the form. A code of
    // "4/a b" is sent as "code=4%2Fa%20b".
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

PreparedRequest formRequest(const QUrl& url, const QByteArray& body) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  return {"POST", request, body};
}

// Leaves scheme, host and any explicit port, the part of an endpoint that SyncHttpClient is built
// with; the full endpoint goes into each request.
QString originOf(const QUrl& url) {
  return url
      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString();
}

// The "picture" claim of an identity token, read only: the service checks the token itself.
std::optional<QString> pictureClaimOf(const QString& identityToken) {
  // An identity token is header, payload and signature joined by dots, and the claims are in the
  // middle part.
  const QStringList parts = identityToken.split(u'.');
  if (parts.size() != 3) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  if (!decoded) return std::nullopt;
  // A payload that is not JSON gives an empty object, so it ends as no picture. That does not fail
  // the sign-in, which only carries the picture along.
  const QJsonValue picture = QJsonDocument::fromJson(*decoded).object().value("picture");
  if (!picture.isString() || picture.toString().isEmpty()) return std::nullopt;
  return picture.toString();
}

ProviderSignInResult providerFailure(SignInFailure failure) {
  return ProviderSignInResult::failedWith(failure);
}

}  // namespace

// The macros must expand to string literals, since QStringLiteral takes nothing else. An empty
// client id makes available() false.
GoogleSignInSettings GoogleSignInSettings::fromBuild() {
  return {QStringLiteral(VELLORA_GOOGLE_CLIENT_ID),
          QUrl(QStringLiteral(VELLORA_GOOGLE_AUTHORIZATION_ENDPOINT)),
          QUrl(QStringLiteral(VELLORA_GOOGLE_TOKEN_ENDPOINT)),
          QUrl(QStringLiteral(VELLORA_GOOGLE_REVOCATION_ENDPOINT))};
}

bool openInSystemBrowser(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

GoogleAuthProvider::GoogleAuthProvider(GoogleSignInSettings settings, UrlLauncher launcher,
                                       QList<QSslCertificate> trustedCas,
                                       std::chrono::milliseconds browserWait)
    : settings_(std::move(settings)),
      launcher_(std::move(launcher)),
      trustedCas_(std::move(trustedCas)),
      browserWait_(browserWait) {}

GoogleAuthProvider::~GoogleAuthProvider() {
  // The listener has no parent, so this is what wakes a signIn() still suspended in wait() and
  // lets it release the listener.
  if (listener_) listener_->cancel();
}

// The revocation endpoint is left out because it is optional: sign-in works without it.
bool GoogleAuthProvider::available() const {
  return !settings_.clientId.isEmpty() && settings_.authorizationEndpoint.isValid() &&
         settings_.authorizationEndpoint.scheme() == u"https" && settings_.tokenEndpoint.isValid();
}

QCoro::Task<bool> GoogleAuthProvider::ensureInitialized() {
  // A failed result is remembered too, so the clients are not tried again during the life of this
  // object.
  if (initialized_) co_return *initialized_;
  bool ready = available();
  if (ready) {
    try {
      // The token endpoint is held to the cloud client's rules: https, checked certificates,
      // redirects within its own origin.
      tokenClient_ =
          std::make_unique<SyncHttpClient>(originOf(settings_.tokenEndpoint), trustedCas_);
      // Without an endpoint revocationClient_ stays null, which signOut() reads as nothing to
      // revoke with.
      if (!settings_.revocationEndpoint.isEmpty()) {
        revocationClient_ =
            std::make_unique<SyncHttpClient>(originOf(settings_.revocationEndpoint), trustedCas_);
      }
    } catch (const std::invalid_argument&) {
      ready = false;
    }
  }
  if (!ready) core::logLine(u"conta", QStringLiteral("entrada com Google não configurada"));
  initialized_ = ready;
  co_return ready;
}

void GoogleAuthProvider::cancel() {
  // Outside the browser wait listener_ is null and the call does nothing; a code exchange already
  // under way runs on.
  if (listener_) listener_->cancel();
}

QCoro::Task<ProviderSignInResult> GoogleAuthProvider::signIn() {
  core::assertUiThread("GoogleAuthProvider::signIn");
  std::weak_ptr<bool> alive = alive_;
  auto initializing = ensureInitialized();
  const bool initialized = co_await initializing;
  if (!initialized) co_return providerFailure(SignInFailure::notConfigured);
  if (alive.expired()) co_return providerFailure(SignInFailure::canceled);
  // One browser sign-in at a time.
  if (listener_) co_return providerFailure(SignInFailure::failed);

  const QByteArray verifier = randomBase64Url(32);
  const QString state = QString::fromLatin1(randomBase64Url(16));
  auto* listener = new LoopbackRedirectListener(state);
  // Every return path releases the listener through this deleter. It uses deleteLater() because
  // the coroutine can be resumed from the listener's own signal, where a direct delete would
  // destroy the sender.
  std::unique_ptr<LoopbackRedirectListener, void (*)(LoopbackRedirectListener*)> owned(
      listener, [](LoopbackRedirectListener* l) { l->deleteLater(); });
  // Must come before redirectUri(), as the port is known only once the listener is bound.
  if (!listener->listen()) co_return providerFailure(SignInFailure::failed);
  const QUrl redirectUri = listener->redirectUri();

  QUrl authorize = settings_.authorizationEndpoint;
  // Starting from the endpoint's own query keeps parameters it already has, since setQuery() below
  // replaces the whole query.
  QUrlQuery query(authorize);
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("client_id"), settings_.clientId);
  query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri.toString());
  query.addQueryItem(QStringLiteral("scope"), kScopes);
  query.addQueryItem(QStringLiteral("state"), state);
  query.addQueryItem(QStringLiteral("code_challenge"),
                     QString::fromLatin1(pkceChallengeOf(verifier)));
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  authorize.setQuery(query);
  if (!launcher_(authorize)) {
    core::logLine(u"conta", QStringLiteral("nenhum navegador abriu a entrada com Google"));
    co_return providerFailure(SignInFailure::notConfigured);
  }

  // Set only after the browser opened, so the failures above leave no sign-in marked as busy. No
  // co_await lies between the check for a running sign-in and this line, so two calls cannot both
  // pass.
  listener_ = listener;
  // A browser tab closed without an answer must not keep the sign-in busy for ever.
  QTimer::singleShot(browserWait_, listener, [listener] { listener->cancel(); });
  auto waiting = listener->wait();
  const LoopbackRedirectListener::Result redirect = co_await waiting;
  if (alive.expired()) co_return providerFailure(SignInFailure::canceled);
  // Ends the busy state before the exchange. The redirect was copied out of the listener, so it
  // stays usable after the release.
  listener_ = nullptr;
  owned.reset();

  switch (redirect.outcome) {
    case LoopbackRedirectListener::Outcome::canceled:
      co_return providerFailure(SignInFailure::canceled);
    case LoopbackRedirectListener::Outcome::wrongState:
      core::logLine(u"conta", QStringLiteral("retorno da entrada com Google de outro pedido"));
      co_return providerFailure(SignInFailure::failed);
    case LoopbackRedirectListener::Outcome::received:
      break;
  }
  const QString error = redirect.query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
  // The user declining on the provider's page is treated like cancel(), not as an error.
  if (error == u"access_denied") co_return providerFailure(SignInFailure::canceled);
  if (error == u"unauthorized_client" || error == u"invalid_client") {
    co_return providerFailure(SignInFailure::notConfigured);
  }
  const QString code = redirect.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // An error decides even when a code came with it, and an answer with neither is a failure.
  if (!error.isEmpty() || code.isEmpty()) co_return providerFailure(SignInFailure::failed);

  auto exchanging = exchangeCode(code, QString::fromLatin1(verifier), redirectUri);
  const std::optional<Exchange> exchange = co_await exchanging;
  if (alive.expired()) co_return providerFailure(SignInFailure::canceled);
  if (!exchange || exchange->identityToken.isEmpty()) {
    co_return providerFailure(SignInFailure::failed);
  }
  // Kept only for signOut() to revoke; a later sign-in overwrites them.
  providerAccessToken_ = exchange->accessToken;
  providerRefreshToken_ = exchange->refreshToken;
  co_return ProviderSignInResult::of(
      {QStringLiteral("google"), exchange->identityToken, pictureClaimOf(exchange->identityToken)});
}

QCoro::Task<std::optional<GoogleAuthProvider::Exchange>> GoogleAuthProvider::exchangeCode(
    QString code, QString verifier, QUrl redirectUri) {
  // The redirect address must be the same text as in the authorization request, port included, or
  // the server rejects the code. The verifier proves that both requests come from the same
  // sign-in.
  const QByteArray body =
      formEncoded({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                   {QStringLiteral("code"), code},
                   {QStringLiteral("redirect_uri"), redirectUri.toString()},
                   {QStringLiteral("client_id"), settings_.clientId},
                   {QStringLiteral("code_verifier"), verifier}});
  HttpResponse response;
  try {
    auto sending = tokenClient_->sendWithTimeout(formRequest(settings_.tokenEndpoint, body));
    response = co_await sending;
  } catch (const std::exception& failure) {
    core::logLine(u"conta", QStringLiteral("falha na troca do código de entrada: ") +
                                core::errorTypeName(failure));
    co_return std::nullopt;
  }
  if (response.status > 399) {
    core::logLine(u"conta",
                  QStringLiteral("troca do código de entrada recusada: %1").arg(response.status));
    co_return std::nullopt;
  }
  // A body that is not JSON becomes an empty object and fails the id_token check below.
  const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
  const QJsonValue idToken = answer.value(QStringLiteral("id_token"));
  if (!idToken.isString()) co_return std::nullopt;
  co_return Exchange{idToken.toString(), answer.value(QStringLiteral("access_token")).toString(),
                     answer.value(QStringLiteral("refresh_token")).toString()};
}

QCoro::Task<> GoogleAuthProvider::signOut() {
  auto initializing = ensureInitialized();
  const bool ready = co_await initializing;
  // The refresh token is preferred because it is the longer-lived one; the access token serves
  // when none was given.
  const QString token =
      !providerRefreshToken_.isEmpty() ? providerRefreshToken_ : providerAccessToken_;
  // Cleared before the request is sent, so a slow or failed revocation still leaves no token in
  // these members. The local copy serves the request.
  providerAccessToken_.clear();
  providerRefreshToken_.clear();
  if (!ready || !revocationClient_ || token.isEmpty()) co_return;
  try {
    auto sending = revocationClient_->sendWithTimeout(
        formRequest(settings_.revocationEndpoint, formEncoded({{QStringLiteral("token"), token}})));
    co_await sending;
  } catch (const std::exception&) {
    // Forgotten here either way; the provider lets unrevoked tokens lapse.
  }
}

}  // namespace vellora::cloud
