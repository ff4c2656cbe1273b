// The session record's stored form, the token answers, the device id and the device name.

#include "app/cloud/session/auth_session.h"
#include "app/cloud/session/device_id.h"
#include "app/cloud/session/token_answers.h"
#include "app/shell/client_identity.h"
#include "app/sync/cloud_exceptions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vellora;
using namespace vellora::cloud;

namespace {

// The user has neither name nor email, and the photo fields keep their defaults, so a test adds
// just the values it is about.
AuthSession sampleSession() {
  AuthSession session;
  session.accessToken = QStringLiteral("acc");
  session.accessExpiresAtMs = 1'700'000'060'000;
  session.refreshToken = QStringLiteral("ref");
  session.user = {QStringLiteral("u1"), std::nullopt, std::nullopt};
  session.provider = QStringLiteral("google");
  return session;
}

TEST(AuthSessionJson, WritesEveryKeyInOrderWithNullsForAbsentValues) {
  // An empty address stands for a photo that was looked up and not found: photo_url is written as
  // null while photo_resolved turns true.
  AuthSession session = sampleSession().withPhoto(QString());
  // The whole text is compared because the order of the keys counts. Parsing it into a QJsonObject
  // first would sort the keys and hide a change of order.
  EXPECT_EQ(kit::encodeJson(session.toJson()),
            R"({"access_token":"acc","access_expires_at":1700000060000,"refresh_token":"ref",)"
            R"("user":{"id":"u1","display_name":null,"email":null},"provider":"google",)"
            R"("photo_url":null,"photo_resolved":true,"photo_hidden":false})");
}

// The two photo members matter only for a readable case, since the loop moves on before comparing
// them when no session came back.
struct StoredCase {
  const char* name;
  bool readable;
  std::optional<QString> photoUrl = std::nullopt;
  bool photoResolved = false;
};

TEST(AuthSessionJson, ReadsStoredFormsByTheRules) {
  const char* user = R"("user":{"id":"u1","display_name":"Ana","email":null})";
  // Wraps one varying part in an otherwise complete record. Both places are filled by a single arg
  // call, so a percent sign inside an inserted text is not taken for another place. Cases that
  // break the user or the provider spell out their whole text instead.
  const auto json = [&](const char* middle) {
    return QStringLiteral(R"({"access_token":"a","refresh_token":"r","provider":"google",%1,%2})")
        .arg(QLatin1String(user), QLatin1String(middle))
        .toUtf8();
  };
  // The expiry must be a whole number of milliseconds within 8640000000000000 either side of zero.
  // The lower end itself is read, while 8640000000000001, one past the upper end, is refused. Both
  // lie below 2^53, so a JSON number held as a double still tells them apart. A mistyped
  // photo_resolved only falls back to false, whereas a mistyped expiry or user member makes the
  // whole record unreadable.
  const std::vector<std::pair<StoredCase, QByteArray>> cases = {
      {{"empty photo address reads as none", true, std::nullopt, true},
       json(R"("access_expires_at":5,"photo_url":"","photo_resolved":true)")},
      {{"a photo address is kept", true, QStringLiteral("https://p/x"), true},
       json(R"("access_expires_at":5,"photo_url":"https://p/x","photo_resolved":true)")},
      {{"photo_resolved as a text reads false", true},
       json(R"("access_expires_at":5,"photo_resolved":"true")")},
      {{"expiry as text", false}, json(R"("access_expires_at":"5")")},
      {{"expiry with a fraction", false}, json(R"("access_expires_at":5.5)")},
      {{"expiry beyond the range", false}, json(R"("access_expires_at":8640000000000001)")},
      {{"expiry at the range's end", true}, json(R"("access_expires_at":-8640000000000000)")},
      {{"no user", false},
       R"({"access_token":"a","access_expires_at":5,"refresh_token":"r","provider":"google"})"},
      {{"user id not a text", false},
       R"({"access_token":"a","access_expires_at":5,"refresh_token":"r","provider":"google",)"
       R"("user":{"id":7,"display_name":null,"email":null}})"},
      {{"user name not a text", false},
       R"({"access_token":"a","access_expires_at":5,"refresh_token":"r","provider":"google",)"
       R"("user":{"id":"u","display_name":3,"email":null}})"},
      {{"no provider", false},
       R"({"access_token":"a","access_expires_at":5,"refresh_token":"r",)"
       R"("user":{"id":"u","display_name":null,"email":null}})"},
  };
  for (const auto& [c, text] : cases) {
    SCOPED_TRACE(c.name);
    // Malformed text gives an empty object here, which also reads as no session. A new unreadable
    // case therefore has to be well-formed JSON to test the rule it names.
    const std::optional<AuthSession> session =
        AuthSession::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_EQ(session.has_value(), c.readable);
    // A refused record has been fully checked by now, and there is no session to look into.
    if (!session) continue;
    EXPECT_EQ(session->photoUrl, c.photoUrl);
    EXPECT_EQ(session->photoResolved, c.photoResolved);
    // No case stores photo_hidden, so this checks that the missing key reads as false.
    EXPECT_FALSE(session->photoHidden);
  }
}

TEST(AuthSessionJson, AStoredSessionReadsBackEqual) {
  // The photo address, the hidden flag and the display name all differ from the sample, so one
  // lost on the way would break the equality. The email stays absent to take a null through the
  // same trip.
  AuthSession session =
      sampleSession().withPhoto(QStringLiteral("https://p/y")).withPhotoHidden(true);
  session.user.displayName = QStringLiteral("Ana");
  // Going through encoded bytes and Qt's parser, instead of handing the object straight over, is
  // closer to reading a record back from storage.
  const QJsonObject stored =
      QJsonDocument::fromJson(kit::encodeJson(session.toJson()).toUtf8()).object();
  EXPECT_EQ(AuthSession::fromJson(stored), session);
}

TEST(AuthSessionJson, TextFormShowsTheUserAndExpiryButNoToken) {
  const QString text = sampleSession().text();
  EXPECT_EQ(text, "AuthSession(user: u1, expires: 1700000060000)");
  // These are the sample's two token values. Checking for them separately keeps a token out even
  // if someone later changes the expected text above.
  EXPECT_FALSE(text.contains("acc"));
  EXPECT_FALSE(text.contains("ref"));
}

TEST(AccountUserLabel, EmailThenNameThenTheIdsStart) {
  EXPECT_EQ((AccountUser{"0123456789", "Ana", "a@x"}).displayLabel(), "a@x");
  EXPECT_EQ((AccountUser{"0123456789", "Ana", std::nullopt}).displayLabel(), "Ana");
  // Presence decides, not content: an email that is set but empty still wins over the name and
  // gives an empty label.
  EXPECT_EQ((AccountUser{"0123456789", "Ana", QString("")}).displayLabel(), "");
  // With neither email nor name, the first eight characters of the id are used. An id shorter than
  // that, like the one below, is shown whole.
  EXPECT_EQ((AccountUser{"0123456789", std::nullopt, std::nullopt}).displayLabel(), "01234567");
  EXPECT_EQ((AccountUser{"abc", std::nullopt, std::nullopt}).displayLabel(), "abc");
}

TEST(TokenAnswers, AMissingOrMistypedMemberIsABadResponse) {
  const kit::JsonObject good{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}};
  EXPECT_EQ(TokenRefreshResponse::fromJson(good), (TokenRefreshResponse{"a", "r", 3600}));
  // In turn: expires_in is missing, is a text that looks like a number, and the access token is a
  // number. No value is converted to the wanted type.
  const std::vector<kit::JsonObject> bad = {
      {{"access_token", "a"}, {"refresh_token", "r"}},
      {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", "3600"}},
      {{"access_token", 1}, {"refresh_token", "r"}, {"expires_in", 3600}},
  };
  for (const kit::JsonObject& answer : bad) {
    try {
      TokenRefreshResponse::fromJson(answer);
      // Reached only when the answer was accepted. An exception of another type is not caught
      // below and fails the test too.
      ADD_FAILURE() << kit::encodeJson(answer).toStdString();
    } catch (const sync::SyncNetworkException& e) {
      EXPECT_EQ(e.reason(), "bad_response");
    }
  }
  kit::JsonObject signIn = good;
  // The user goes into a copy, so the original answer still has none and must be refused by
  // AuthResponse at the end.
  signIn.insert("user", kit::JsonObject{{"id", "u"}, {"display_name", nullptr}, {"email", "e@x"}});
  EXPECT_EQ(AuthResponse::fromJson(signIn).user, (AccountUser{"u", std::nullopt, "e@x"}));
  EXPECT_THROW(AuthResponse::fromJson(good), sync::SyncNetworkException);
}

TEST(DeviceId, OnlyThirtyTwoLowerCaseHexDigits) {
  EXPECT_TRUE(isValidDeviceId("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(isValidDeviceId("0123456789ABCDEF0123456789abcdef"));
  EXPECT_FALSE(isValidDeviceId("0123456789abcdef0123456789abcde"));
  // The trailing line break guards against a pattern whose end anchor also matches just before a
  // final newline.
  EXPECT_FALSE(isValidDeviceId("0123456789abcdef0123456789abcdef\n"));
  // Ties the maker to the checker: if one changes its format alone, a fresh id no longer passes.
  EXPECT_TRUE(isValidDeviceId(newDeviceId()));
}

// The computer name may be absent or merely blank, and both lead on to the host name.
struct NameCase {
  const char* name;
  std::optional<QString> computer;
  QString host;
  QString expected;
};

TEST(ClientIdentityDeviceName, FollowsTheComputerNameThenTheHostName) {
  const QString hundred(100, QChar('x'));
  // An emoji (two code units) that would straddle the 80th and 81st.
  const QString emojiAt80 = QString(79, QChar('y')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "zz";
  // Runs of spaces shrink to one and the ends are trimmed. A host name also loses .local in any
  // letter case, and its hyphens and underscores become spaces; if nothing is left, the name is
  // Linux. The limit is 80 UTF-16 units: 79 letters plus an emoji make 81, and the emoji is
  // dropped whole instead of leaving half a pair. In the last case unit 80 is a space, so the cut
  // must be followed by another trim to give 79 letters.
  const std::vector<NameCase> cases = {
      {"computer name tidied", QStringLiteral("  Ana's   laptop "), "host", "Ana's laptop"},
      {"blank computer name, host words", QStringLiteral("   "), "my-work_box-1.LOCAL",
       "my work box 1"},
      {"no computer name, host with runs", std::nullopt, "  a--b__c  ", "a b c"},
      {"neither", std::nullopt, "", "Linux"},
      {"host only .local", std::nullopt, ".local", "Linux"},
      {"100 characters", hundred, "", QString(80, QChar('x'))},
      {"emoji at 80/81", emojiAt80, "", QString(79, QChar('y'))},
      {"trailing space after the cut", QString(79, QChar('w')) + "  tail" + hundred, "",
       QString(79, QChar('w'))},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::ClientIdentity::deviceNameOf(c.computer, c.host), c.expected);
  }
}

TEST(ClientIdentityDeviceName, DeviceJsonNamesTheLinuxAppAndItsVersion) {
  // The first text already gives a name, so the second one must not show up in the JSON.
  const shell::ClientIdentity identity(QStringLiteral("atelier"), QStringLiteral("ignored"));
  EXPECT_EQ(kit::encodeJson(identity.toDeviceJson("0123456789abcdef0123456789abcdef")),
            QStringLiteral(R"({"id":"0123456789abcdef0123456789abcdef","app_id":"vellora",)"
                           R"("platform":"linux","name":"atelier","app_version":"%1"})")
                .arg(identity.appVersion()));
  // The JSON check above takes its version from the identity and would accept any value. This line
  // pins the number, so raising the app version means changing it here.
  EXPECT_EQ(identity.appVersion(), "0.1.1");
}

}  // namespace
