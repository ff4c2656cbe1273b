// The once-per-session readying of the Google provider for the account photo.

#include "app/cloud/account/account_service.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::cloud;
using vellora::testing::await;

namespace {

// Takes a table of stored sessions through a real account service whose Google provider counts its
// initializations and can be told to throw. Each row puts its session into a memory store, asks
// for the photo before the restore, twice after it and once after the local sign-out, and compares
// the count. The provider is reached once for a restored Google session with a non-blank e-mail,
// an unresolved photo and a usable provider, and not at all in the other rows.
class CountingGoogle final : public AuthProvider {
 public:
  bool available() const override { return usable; }
  QCoro::Task<bool> ensureInitialized() override {
    ++initializations;
    if (fails) throw std::runtime_error("no provider");
    co_return true;
  }
  QCoro::Task<ProviderSignInResult> signIn() override {
    co_return ProviderSignInResult::failedWith(SignInFailure::failed);
  }
  QCoro::Task<> signOut() override { co_return; }
  bool usable = true;
  bool fails = false;
  int initializations = 0;
};

struct PhotoResolveCase {
  const char* what;
  QString provider;
  bool photoResolved;
  std::optional<QString> email;
  bool usable;
  int initializations;
};

TEST(AccountPhotoResolveTest, ReadiesGoogleOncePerSessionWhenThePhotoIsUnresolved) {
  // The first row is the one that reaches the provider. Each later row changes a single value of
  // it, which alone brings the count from 1 to 0.
  const std::vector<PhotoResolveCase> cases = {
      {"google, unresolved", "google", false, QString("a@x"), true, 1},
      {"already resolved", "google", true, QString("a@x"), true, 0},
      {"blank e-mail", "google", false, QString("  "), true, 0},
      {"no e-mail", "google", false, std::nullopt, true, 0},
      {"provider unavailable", "google", false, QString("a@x"), false, 0},
      {"apple session", "apple", false, QString("a@x"), true, 0},
  };
  for (const PhotoResolveCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto secrets = std::make_shared<vellora::testing::MemorySecretStore>();
    AuthSession session;
    session.accessToken = "a";
    session.accessExpiresAtMs = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    session.refreshToken = "r";
    session.user = {"u1", std::nullopt, c.email};
    session.provider = c.provider;
    session.photoResolved = c.photoResolved;
    secrets->entries.insert(SecureSessionVault::kSessionKey, kit::encodeJson(session.toJson()));
    SecureSessionVault vault{secrets};
    // Names under `.invalid` are reserved and do not resolve, so no request from this test could
    // succeed.
    SyncHttpClient http{QStringLiteral("https://api.example.invalid")};
    AccountApi api{http};
    vellora::testing::FakePhotoCache photos;
    core::ManualClock clock;
    shell::ClientIdentity identity{QStringLiteral("box"), QStringLiteral("host")};
    CountingGoogle google;
    google.usable = c.usable;
    google.fails = true;  // a failure changes nothing and is not raised
    AppleAuthProvider apple;
    AccountService service{api, vault, photos, clock, identity, google, apple};

    await(service.ensurePhotoResolved());  // no session yet: nothing
    EXPECT_EQ(google.initializations, 0);
    await(service.restore());
    await(service.ensurePhotoResolved());
    await(service.ensurePhotoResolved());
    // In the first row the attempt threw, yet the second call did not try again: a failure uses up
    // the session's one attempt.
    EXPECT_EQ(google.initializations, c.initializations);
    // The failed attempt must not mark the photo as resolved either.
    EXPECT_EQ(service.currentSession()->photoResolved, c.photoResolved);

    // A new session (here: none, then signed out) asks again only when there is one.
    await(service.clearLocal());
    await(service.ensurePhotoResolved());
    EXPECT_EQ(google.initializations, c.initializations);
  }
}

}  // namespace
