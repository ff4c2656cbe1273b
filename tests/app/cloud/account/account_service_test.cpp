// The account service's own rules, with the vault in memory and a stand-in token route.

#include "app/cloud/account/account_service.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vellora;
using namespace vellora::cloud;
using vellora::testing::await;

namespace {

// Checks the account service without a network: refresh is answered by a stub that records the
// tokens it is given, secrets live in memory, and time moves only with the manual clock. Tests
// place a session straight into the secret store, let the service restore it, and then compare
// what it holds, announces and writes back. The store's record of operations and the stub's list
// show which steps the service took and which it skipped.
class StubAccountApi final : public AccountApi {
 public:
  explicit StubAccountApi(SyncHttpClient& http) : AccountApi(http) {}
  QCoro::Task<TokenRefreshResponse> refresh(QString refreshToken) override {
    seen.append(refreshToken);
    // Numbered after the append, so the first refresh yields acc1 and ref1, distinct from the acc0
    // and ref0 of a stored session.
    TokenRefreshResponse answer{QStringLiteral("acc%1").arg(seen.size()),
                                QStringLiteral("ref%1").arg(seen.size()), 3600};
    co_return answer;
  }
  QStringList seen;
};

// Leaves the photo unresolved and not hidden; tests that need a photo add it with withPhoto.
AuthSession serviceSession(const QString& userId, qint64 expiresAtMs) {
  AuthSession session;
  session.accessToken = QStringLiteral("acc0");
  session.accessExpiresAtMs = expiresAtMs;
  session.refreshToken = QStringLiteral("ref0");
  session.user = {userId, std::nullopt, QStringLiteral("a@x")};
  session.provider = QStringLiteral("google");
  return session;
}

class AccountServiceTest : public ::testing::Test {
 protected:
  qint64 now() const { return clock.now().toMSecsSinceEpoch(); }
  void store(const AuthSession& session) {
    // Bypasses the vault, so preparing a test does not pass through the code under test.
    secrets->entries.insert(SecureSessionVault::kSessionKey, kit::encodeJson(session.toJson()));
  }
  int vaultReads() const {
    // Counts reads of the session key in the store's record of operations.
    return static_cast<int>(secrets->ops.count("read " + SecureSessionVault::kSessionKey));
  }
  std::optional<bool> storedPhotoHidden() const {
    // None means that no session is stored, while a stored session without the field reads as
    // false. The entry is read directly, so calling this from a listener adds no vault read.
    if (!secrets->entries.contains(SecureSessionVault::kSessionKey)) return std::nullopt;
    return QJsonDocument::fromJson(secrets->entries.value(SecureSessionVault::kSessionKey).toUtf8())
        .object()
        .value("photo_hidden")
        .toBool();
  }

  // The .invalid domain is reserved and does not resolve, so a request that slips past the stub
  // fails instead of reaching a server.
  SyncHttpClient http{QStringLiteral("https://api.example.invalid")};
  StubAccountApi api{http};
  std::shared_ptr<vellora::testing::MemorySecretStore> secrets =
      std::make_shared<vellora::testing::MemorySecretStore>();
  SecureSessionVault vault{secrets};
  vellora::testing::FakePhotoCache photos;
  core::ManualClock clock;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  AppleAuthProvider google;
  AppleAuthProvider apple;
  // Last, because it is built on the members above and must be destroyed before them.
  AccountService service{api, vault, photos, clock, identity, google, apple};
};

TEST_F(AccountServiceTest, RestoresOnceAndAnnouncesTheStoredUser) {
  store(serviceSession("u1", now() + 600'000));
  std::vector<std::optional<AccountUser>> users;
  auto listening = service.userChanges().listen([&](const auto& u) { users.push_back(u); });
  await(service.restore());
  await(service.restore());
  // The second restore returns without touching the store, and the single announcement below
  // agrees.
  EXPECT_EQ(vaultReads(), 1);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]->id, "u1");
  EXPECT_EQ(service.currentProfile()->user.id, "u1");
  // No replay: a later listener hears nothing of it.
  int late = 0;
  auto later = service.userChanges().listen([&](const auto&) { ++late; });
  EXPECT_EQ(late, 0);
}

TEST_F(AccountServiceTest, AFailedRestoreIsTriedAgain) {
  store(serviceSession("u1", now() + 600'000));
  // Makes the store refuse access, so this restore fails with an exception; that is not the same
  // as finding no session.
  secrets->refusal = QStringLiteral("AccessDenied");
  EXPECT_THROW(await(service.restore()), KeyStoreException);
  // A failure must not count as restored, or the next call would skip the read and leave the user
  // signed out.
  EXPECT_FALSE(service.restored());
  secrets->refusal.reset();
  await(service.restore());
  EXPECT_TRUE(service.restored());
  EXPECT_TRUE(service.currentSession());
}

TEST_F(AccountServiceTest, NothingStoredIsSignedOut) {
  await(service.restore());
  EXPECT_TRUE(service.restored());
  EXPECT_THROW(await(service.accessToken()), sync::SyncSignedOutException);
  // With no session there is no refresh token to send, so the stub is not asked.
  EXPECT_TRUE(api.seen.isEmpty());
}

TEST_F(AccountServiceTest, HidingThePhotoTellsTheProfileBeforeTheVaultIsWritten) {
  store(serviceSession("u1", now() + 600'000));
  await(service.restore());
  std::vector<std::optional<bool>> storedAtEmission;
  auto listening = service.profileChanges().listen([&](const auto& profile) {
    EXPECT_TRUE(profile->photoHidden);
    // Reads the store at the moment of the announcement. The single false recorded below means the
    // listener heard of the change while the old value was still stored.
    storedAtEmission.push_back(storedPhotoHidden());
  });
  await(service.setPhotoHidden(true));
  EXPECT_EQ(storedAtEmission, (std::vector<std::optional<bool>>{false}));
  EXPECT_EQ(storedPhotoHidden(), true);
  // The same value again changes nothing.
  await(service.setPhotoHidden(true));
  EXPECT_EQ(storedAtEmission.size(), 1u);
}

TEST_F(AccountServiceTest, ARefreshKeepsThisDevicesPhotoChoices) {
  // Expired by one millisecond, so the accessToken call below has to refresh.
  AuthSession session = serviceSession("u1", now() - 1).withPhoto(QStringLiteral("https://p/1"));
  store(session);
  await(service.restore());
  await(service.setPhotoHidden(true));
  EXPECT_EQ(await(service.accessToken()), "acc1");
  EXPECT_EQ(api.seen, QStringList{"ref0"});
  const AuthSession& current = *service.currentSession();
  // The refresh answer carries tokens and a lifetime but nothing about the photo; a session
  // rebuilt from the answer alone would lose both photo fields.
  EXPECT_TRUE(current.photoHidden);
  EXPECT_EQ(current.photoUrl, QStringLiteral("https://p/1"));
  EXPECT_EQ(current.refreshToken, "ref1");
  // The answer's 3600 seconds, turned into milliseconds and added to the manual clock, which has
  // not moved.
  EXPECT_EQ(current.accessExpiresAtMs, now() + 3'600'000);
  EXPECT_EQ(storedPhotoHidden(), true);
}

TEST_F(AccountServiceTest, MergingTakesPhotoChoicesOfTheSameUserOnly) {
  store(serviceSession("u1", now() + 600'000).withPhoto(QStringLiteral("https://p/1")));
  await(service.restore());
  await(service.setPhotoHidden(true));
  // The same user without a resolved photo, so the merge fills in both the address and the hidden
  // flag from the current session.
  const AuthSession unresolved = serviceSession("u1", now());
  const AuthSession merged = service.mergeLocalPhotoState(unresolved);
  EXPECT_TRUE(merged.photoHidden);
  EXPECT_TRUE(merged.photoResolved);
  EXPECT_EQ(merged.photoUrl, QStringLiteral("https://p/1"));
  // A session that brings its own resolved photo keeps it: p/2 is not replaced by p/1.
  const AuthSession resolved = unresolved.withPhoto(QStringLiteral("https://p/2"));
  EXPECT_EQ(service.mergeLocalPhotoState(resolved).photoUrl, QStringLiteral("https://p/2"));
  const AuthSession other = serviceSession("u2", now());
  // Another user's session comes back unchanged, so one account's photo choices do not leak into
  // the next.
  EXPECT_EQ(service.mergeLocalPhotoState(other), other);
}

TEST_F(AccountServiceTest, WritesRunInOrderAndAFailureReachesOnlyItsCaller) {
  std::vector<int> order;
  auto step = [&](int n, bool fail) -> std::function<QCoro::Task<>()> {
    // A coroutine lambda reads its captures from the closure object. This body finishes without
    // suspending, so the closure has to last only for the call.
    return [&order, n, fail]() -> QCoro::Task<> {
      order.push_back(n);
      if (fail) throw std::runtime_error("write failed");
      co_return;
    };
  };
  // All three are queued before any is awaited, so the order checked at the end comes from the
  // service's queue and not from the awaiting here.
  auto first = service.serializeVaultWrite(step(1, false));
  auto second = service.serializeVaultWrite(step(2, true));
  auto third = service.serializeVaultWrite(step(3, false));
  await(std::move(first));
  EXPECT_THROW(await(std::move(second)), std::runtime_error);
  // The third write succeeds although the second threw: a failure must not break the chain for
  // those queued behind it.
  await(std::move(third));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
