/*
 * Plays the client in the provider's OAuth authorization code flow with PKCE and checks both its
 * successes and its refusals. One helper builds the authorize request, the next sends it and hands
 * back the redirect target without visiting it, and the last trades the code found there for
 * tokens. An exchange spends its code even when it fails, so a new attempt has to start from
 * authorize. Control calls create the account, switch the provider's mode, add faults and read the
 * request log.
 */
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "tests/tools/fakecloud/fake_cloud_fixture.h"

namespace vellora::testing {
namespace {

// PKCE challenges and token sections both use the URL alphabet without padding, so one constant
// serves encoding and decoding.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QString kVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
// The port has to be spelled out, since the provider refuses a loopback address without one.
const QString kRedirect = QStringLiteral("http://127.0.0.1:53682/callback");

// The S256 method: SHA-256 gives 32 bytes, which become 43 characters once the padding is dropped.
QString challengeOf(const QString& verifier) {
  return QString::fromLatin1(
      QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
          .toBase64(kBase64Url));
}

class ProviderTest : public FakeCloudTest {
 protected:
  // Builds a valid request and then replaces the values named in changes. A name that is not in
  // the list is ignored, so this can alter a parameter but not add or remove one.
  QUrl authorizeUrl(const QJsonObject& account,
                    const QList<QPair<QString, QString>>& changes = {}) {
    QList<QPair<QString, QString>> items = {
        {"response_type", "code"},
        {"client_id", account.value("client_id").toString()},
        {"redirect_uri", kRedirect},
        {"scope", "openid email profile"},
        {"state", "st-42"},
        {"code_challenge", challengeOf(kVerifier)},
        {"code_challenge_method", "S256"},
    };
    for (const auto& [name, value] : changes) {
      for (auto& item : items) {
        if (item.first == name) item.second = value;
      }
    }
    QUrlQuery query;
    // Values are encoded first, so that reserved characters cannot be taken for query syntax: the
    // "://" of the redirect becomes "%3A%2F%2F".
    for (const auto& [name, value] : items)
      query.addQueryItem(name, QUrl::toPercentEncoding(value));
    QUrl url = api("/oauth/authorize");
    url.setQuery(query);
    return url;
  }

  // The loopback address the provider sent the browser to, with its query.
  QUrl authorize(const QJsonObject& account, const QList<QPair<QString, QString>>& changes = {}) {
    const HttpResult result = http->send("GET", authorizeUrl(account, changes));
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. A request that is
    // refused without a redirect must therefore not go through this helper.
    EXPECT_EQ(result.status, 302) << result.body.toStdString();
    return QUrl(QString::fromUtf8(result.header("location")));
  }

  // The token endpoint takes a form, not JSON. OAuth wants the same redirect_uri here as in the
  // authorize request, so both use kRedirect.
  HttpResult exchange(const QJsonObject& account, const QString& code, const QString& verifier) {
    QUrlQuery form;
    form.addQueryItem("grant_type", "authorization_code");
    form.addQueryItem("code", code);
    form.addQueryItem("redirect_uri", QUrl::toPercentEncoding(kRedirect));
    form.addQueryItem("client_id", account.value("client_id").toString());
    form.addQueryItem("code_verifier", verifier);
    return http->send("POST", api("/oauth/token"), form.toString(QUrl::FullyEncoded).toUtf8(),
                      {{"content-type", "application/x-www-form-urlencoded"}});
  }
};

TEST_F(ProviderTest, AuthorizeSendsTheBrowserToTheLoopbackWithCodeAndState) {
  const QJsonObject account = control->createAccount();
  const QUrl back = authorize(account);
  EXPECT_EQ(back.scheme(), "http");
  EXPECT_EQ(back.host(), "127.0.0.1");
  EXPECT_EQ(back.port(), 53682);
  EXPECT_EQ(back.path(), "/callback");
  const QUrlQuery query(back);
  EXPECT_FALSE(query.queryItemValue("code").isEmpty());
  // The state must come back unchanged, as a client uses it to match the answer to its own
  // request.
  EXPECT_EQ(query.queryItemValue("state"), "st-42");
}

TEST_F(ProviderTest, TheIdTokenOfTheExchangeSignsIn) {
  const QJsonObject account =
      control->createAccount({{"email", "oa@example.test"}, {"name", "Oa"}});
  const QString code = QUrlQuery(authorize(account)).queryItemValue("code");
  const HttpResult tokens = exchange(account, code, kVerifier);
  ASSERT_EQ(tokens.status, 200) << tokens.body.toStdString();
  const QString idToken = tokens.json().value("id_token").toString();
  // The token reads header.payload.signature and section counts from 0, so 1 picks the payload. It
  // is decoded without checking the signature.
  const QJsonObject claims =
      QJsonDocument::fromJson(
          *QByteArray::fromBase64Encoding(idToken.section('.', 1, 1).toLatin1(), kBase64Url))
          .object();
  EXPECT_EQ(claims.value("sub").toString(), account.value("id").toString());
  EXPECT_EQ(claims.value("email").toString(), "oa@example.test");
  EXPECT_EQ(claims.value("name").toString(), "Oa");
  EXPECT_EQ(claims.value("picture").toString(), account.value("photo_url").toString());

  // Hands the token on to the API's sign-in, which must end at the account it was issued for.
  const HttpResult signedIn = http->json(
      "POST", api("/v1/auth/google"),
      {{"id_token", idToken}, {"device", deviceJson("0123456789abcdef0123456789abcdef")}});
  ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
  EXPECT_EQ(signedIn.json().value("user").toObject().value("id").toString(),
            account.value("id").toString());
}

TEST_F(ProviderTest, AWrongVerifierIsRefusedAndSpendsTheCode) {
  const QJsonObject account = control->createAccount();
  const QString code = QUrlQuery(authorize(account)).queryItemValue("code");
  // 43 characters, as long as the real verifier, so the refusal comes from the mismatch and not
  // from the length.
  const HttpResult wrong = exchange(account, code, QStringLiteral("x").repeated(43));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json().value("error").toString(), "invalid_grant");
  // The right verifier no longer helps, since the failed attempt has used up the code.
  EXPECT_EQ(exchange(account, code, kVerifier).status, 400);

  const QString second = QUrlQuery(authorize(account)).queryItemValue("code");
  EXPECT_EQ(exchange(account, second, kVerifier).status, 200);
  // A code that has worked once is spent as well.
  EXPECT_EQ(exchange(account, second, kVerifier).status, 400);

  // The request log keeps the exchange but none of its secrets.
  int exchanges = 0;
  for (const QJsonObject& entry : control->log(account.value("id").toString())) {
    if (entry.value("route").toString() != "POST /oauth/token") continue;
    ++exchanges;
    const QString body = entry.value("body").toString();
    // The parameter name stays in the log and its value is masked; the two checks below look for
    // the raw values.
    EXPECT_TRUE(body.contains("code_verifier=***")) << body.toStdString();
    EXPECT_FALSE(body.contains(kVerifier));
    EXPECT_FALSE(body.contains(second));
  }
  // Two attempts with the first code and two with the second, refused ones included. The count
  // also keeps the loop from passing without a single match.
  EXPECT_EQ(exchanges, 4);
}

TEST_F(ProviderTest, RedirectsGoOnlyToTheLoopback) {
  const QJsonObject account = control->createAccount();
  for (const char* redirect : {"https://127.0.0.1:5000/cb", "http://localhost:5000/cb",
                               "http://example.test:5000/cb", "http://127.0.0.1/cb"}) {
    const HttpResult result =
        http->send("GET", authorizeUrl(account, {{"redirect_uri", redirect}}));
    EXPECT_EQ(result.status, 400) << redirect;
    // The error must stay on the provider's page, because redirecting would send the browser to
    // the very address that was refused.
    EXPECT_TRUE(result.header("location").isEmpty()) << redirect;
  }
}

TEST_F(ProviderTest, RefusalsComeBackToTheLoopback) {
  const QJsonObject account = control->createAccount();
  const QString id = account.value("id").toString();
  // The redirect address is valid here, so the error travels back in its query and the 302
  // expected by authorize still holds.
  EXPECT_EQ(
      QUrlQuery(authorize(account, {{"code_challenge_method", "plain"}})).queryItemValue("error"),
      "invalid_request");
  // The mode stays set for later requests until the next control call replaces it.
  control->post(id, "provider", {{"mode", "cancel"}});
  const QUrlQuery canceled(authorize(account));
  EXPECT_EQ(canceled.queryItemValue("error"), "access_denied");
  EXPECT_EQ(canceled.queryItemValue("state"), "st-42");
  control->post(id, "provider", {{"mode", "not_configured"}});
  EXPECT_EQ(QUrlQuery(authorize(account)).queryItemValue("error"), "unauthorized_client");
}

TEST_F(ProviderTest, PhotosAreImagesAndFaultable) {
  const QJsonObject account = control->createAccount();
  const QUrl photo(account.value("photo_url").toString());
  const HttpResult image = http->send("GET", photo);
  ASSERT_EQ(image.status, 200);
  EXPECT_TRUE(image.header("content-type").startsWith("image/"));
  // Decodes the body, as a content type alone does not prove that it is an image.
  EXPECT_FALSE(QImage::fromData(image.body).isNull());
  EXPECT_EQ(http->send("GET", api("/photos/nobody.png")).status, 404);

  // 5242881 is 5 * 1024 * 1024 + 1, one byte above 5 MiB. The fault replaces the regular photo on
  // its route, with a content type in upper case that must arrive unchanged.
  control->addFault(account.value("id").toString(),
                    {{"route", "GET /photos/{name}"},
                     {"status", 200},
                     {"body_bytes", 5242881},
                     {"headers", QJsonObject{{"content-type", "IMAGE/PNG"}}}});
  const HttpResult large = http->send("GET", photo);
  EXPECT_EQ(large.body.size(), 5242881);
  EXPECT_EQ(large.header("content-type"), "IMAGE/PNG");
}

}  // namespace
}  // namespace vellora::testing
