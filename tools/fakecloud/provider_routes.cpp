// The fake sign-in provider: the authorization-code flow with PKCE (S256) and a loopback
// redirect, the token exchange that hands out an identity token, and the account photos.
#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "tools/fakecloud/account_json.h"
#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/id_token.h"
#include "tools/fakecloud/route_family.h"

namespace fakecloud {
namespace {

// Counted on the account's own clock. A code issued at 1,000,000 ms expires at 1,120,000, and
// exchangeCode() refuses it from that very millisecond on.
constexpr qint64 kCodeLifetimeMs = 120'000;

// The provider's own error shape (not the service's).
HttpResponse oauthError(int status, const QString& error) {
  HttpResponse response = HttpResponse::json(status, QJsonObject{{QStringLiteral("error"), error}});
  response.setHeader("cache-control", "no-store");
  return response;
}

// An absent parameter comes back as an empty string, so callers treat missing and empty alike.
QString queryValue(const QUrlQuery& query, const QString& name) {
  return query.queryItemValue(name, QUrl::FullyDecoded);
}

// Form bodies encode spaces as "+", which QUrlQuery leaves alone.
QUrlQuery formBody(const HttpRequest& request) {
  QByteArray body = request.body;
  // This has to happen before the percent escapes are decoded: "a+b%2Bc" becomes "a b+c", whereas
  // replacing afterwards would also eat the literal plus.
  body.replace('+', ' ');
  return QUrlQuery(QString::fromUtf8(body));
}

// The client id decides first and login_hint is only a fallback. A match by hint attributes the
// request to an account, but authorize() compares the client id again and answers invalid_client
// if it differs.
QString accountOfAuthorize(const HttpRequest& request, CloudState& state) {
  if (Account* account = state.accountByClientId(queryValue(request.query, "client_id"))) {
    return account->id;
  }
  Account* account = state.accountByEmail(queryValue(request.query, "login_hint"));
  return account ? account->id : QString();
}

// This only looks up the owner; the code has to remain in the state, because exchangeCode() takes
// it from there afterwards.
QString accountOfToken(const HttpRequest& request, CloudState& state) {
  Account* account = state.accountOfCode(queryValue(formBody(request), "code"));
  return account ? account->id : QString();
}

QString accountOfPhoto(const HttpRequest& request, CloudState& state) {
  // Section -1 is the last path segment, so "/photos/abc" looks up "abc".
  Account* account = state.accountByPhotoName(request.path.section(QLatin1Char('/'), -1));
  return account ? account->id : QString();
}

bool isLoopbackRedirect(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("http") &&
         url.host() == QLatin1String("127.0.0.1") && url.port() > 0 && url.userInfo().isEmpty();
}

// Serves both the verifier, which may have 43 to 128 characters, and the challenge, whose exact
// length authorize() checks on top.
bool isPkceText(const QString& text) {
  static const QRegularExpression kForm(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
  return kForm.match(text).hasMatch();
}

HttpResponse redirectTo(QUrl target, const QList<QPair<QString, QString>>& items) {
  // Starting from the target's own query keeps what the client put there: "/cb?x=1" becomes
  // "/cb?x=1&code=...".
  QUrlQuery query(target);
  for (const auto& [name, value] : items) query.addQueryItem(name, value);
  target.setQuery(query);
  HttpResponse response = HttpResponse::empty(302);
  response.setHeader("location", target.toEncoded());
  response.setHeader("cache-control", "no-store");
  return response;
}

// The checks run from the client to the redirect address, then the account's provider mode, then
// the remaining parameters. A mode such as "cancel" therefore wins even over a request with a bad
// response_type or challenge.
void authorize(const CallPtr& call) {
  CloudServer& server = *call->server;
  const QUrlQuery& query = call->request().query;
  Account* account = server.accountOf(*call);
  if (!account || account->clientId != queryValue(query, "client_id")) {
    call->reply(oauthError(400, QStringLiteral("invalid_client")));
    return;
  }
  // Errors before the redirect address is known to be ours are shown, never redirected.
  const QUrl redirect(queryValue(query, "redirect_uri"), QUrl::StrictMode);
  if (!isLoopbackRedirect(redirect)) {
    call->reply(oauthError(400, QStringLiteral("invalid_redirect_uri")));
    return;
  }
  const QString state = queryValue(query, "state");
  auto fail = [&](const QString& error) {
    QList<QPair<QString, QString>> items{{QStringLiteral("error"), error}};
    // The state is echoed so that the client can match the error to its request, and left out when
    // the request had none.
    if (!state.isEmpty()) items.append({QStringLiteral("state"), state});
    call->reply(redirectTo(redirect, items));
  };
  if (account->providerMode == QLatin1String("cancel")) {
    fail(QStringLiteral("access_denied"));
    return;
  }
  if (account->providerMode == QLatin1String("not_configured")) {
    fail(QStringLiteral("unauthorized_client"));
    return;
  }
  if (queryValue(query, "response_type") != QLatin1String("code")) {
    fail(QStringLiteral("unsupported_response_type"));
    return;
  }
  const QString challenge = queryValue(query, "code_challenge");
  // A SHA-256 digest is 32 bytes, or 256 bits; at 6 bits per base64url character that makes 43
  // characters without padding. Another length cannot be an S256 challenge, even if isPkceText()
  // accepts it.
  if (state.isEmpty() || queryValue(query, "code_challenge_method") != QLatin1String("S256") ||
      !isPkceText(challenge) || challenge.size() != 43) {
    fail(QStringLiteral("invalid_request"));
    return;
  }
  AuthorizationCode code;
  code.accountId = account->id;
  code.clientId = account->clientId;
  // The text is kept as sent rather than the parsed URL, because the token request must repeat it
  // character for character; a trailing slash more or less is a mismatch.
  code.redirectUri = queryValue(query, "redirect_uri");
  code.challenge = challenge;
  code.nonce = queryValue(query, "nonce");
  code.expiresAtMs = server.state().nowMs(account) + kCodeLifetimeMs;
  const QString value = server.state().addCode(code);
  call->reply(
      redirectTo(redirect, {{QStringLiteral("code"), value}, {QStringLiteral("state"), state}}));
}

void exchangeCode(const CallPtr& call) {
  CloudServer& server = *call->server;
  const QUrlQuery form = formBody(call->request());
  if (queryValue(form, "grant_type") != QLatin1String("authorization_code")) {
    call->reply(oauthError(400, QStringLiteral("unsupported_grant_type")));
    return;
  }
  const std::optional<AuthorizationCode> code = server.state().takeCode(queryValue(form, "code"));
  Account* account = code ? server.state().account(code->accountId) : nullptr;
  // An unknown code and a code whose account no longer exists get the same answer.
  if (!code || !account) {
    call->reply(oauthError(400, QStringLiteral("invalid_grant")));
    return;
  }
  const QString verifier = queryValue(form, "code_verifier");
  // PKCE's S256 rule: the base64url SHA-256 of the verifier has to equal the challenge stored by
  // authorize(). The Latin-1 conversion loses nothing for a verifier that isPkceText() accepts, as
  // that allows ASCII only.
  const QByteArray expected =
      base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
  // Expiry, client, redirect address and verifier all have to fit; whichever fails, the client
  // sees the same invalid_grant.
  if (code->expiresAtMs <= server.state().nowMs(account) ||
      queryValue(form, "client_id") != code->clientId ||
      queryValue(form, "redirect_uri") != code->redirectUri || !isPkceText(verifier) ||
      QString::fromLatin1(expected) != code->challenge) {
    call->reply(oauthError(400, QStringLiteral("invalid_grant")));
    return;
  }
  HttpResponse response = HttpResponse::json(
      200, QJsonObject{
               {QStringLiteral("access_token"), QStringLiteral("fpa_") + CloudState::randomHex(16)},
               {QStringLiteral("token_type"), QStringLiteral("Bearer")},
               {QStringLiteral("expires_in"), 3600},
               {QStringLiteral("scope"), QStringLiteral("openid email profile")},
               {QStringLiteral("id_token"), mintIdToken(server, *account, code->nonce)},
           });
  response.setHeader("cache-control", "no-store");
  call->reply(response);
}

void photo(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  if (!account) {
    HttpResponse missing = HttpResponse::empty(404);
    missing.setHeader("content-type", "text/plain");
    missing.body = "no such photo";
    call->reply(missing);
    return;
  }
  // A plain square whose colour follows the account, so two accounts' photos differ.
  QImage image(96, 96, QImage::Format_RGB32);
  const auto hash = QCryptographicHash::hash(account->id.toUtf8(), QCryptographicHash::Sha256);
  // The first three digest bytes become red, green and blue, so an account keeps its colour from
  // run to run. The casts matter where char is signed: 0xF0 would otherwise arrive as -16, outside
  // the 0 to 255 a colour takes.
  image.fill(QColor(static_cast<uchar>(hash[0]), static_cast<uchar>(hash[1]),
                    static_cast<uchar>(hash[2])));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  HttpResponse response = HttpResponse::empty(200);
  response.body = buffer.data();
  response.setHeader("content-type", "image/png");
  call->reply(response);
}

// The false in each route means that no Bearer token is asked for, so each brings a resolver that
// finds the account from the client id, the code or the photo name instead.
void install(CloudServer& server) {
  server.api().add(
      {"GET", QStringLiteral("/oauth/authorize"), false, accountOfAuthorize, authorize});
  server.api().add({"POST", QStringLiteral("/oauth/token"), false, accountOfToken, exchangeCode});
  server.api().add({"GET", QStringLiteral("/photos/{name}"), false, accountOfPhoto, photo});
}

}  // namespace
}  // namespace fakecloud

// Expands to a constant whose initialiser registers the installer at program start. It stands
// outside the namespace, hence the qualified name.
FAKECLOUD_ROUTE_FAMILY(provider, fakecloud::install)
