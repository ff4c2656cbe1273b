#pragma once

#include "app/cloud/account/account_service.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace vellora::views::testing {

// An account service restored from a vault in memory, with no network: signed in as `user`
// when one is given.
struct AccountHarness {
  explicit AccountHarness(std::optional<cloud::AccountUser> user,
                          std::optional<QString> photoUrl = std::nullopt) {
    if (user) {
      cloud::AuthSession session;
      session.accessToken = QStringLiteral("a");
      session.accessExpiresAtMs = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
      session.refreshToken = QStringLiteral("r");
      session.user = *user;
      session.provider = QStringLiteral("google");
      session = session.withPhoto(photoUrl);
      secrets->entries.insert(cloud::SecureSessionVault::kSessionKey,
                              kit::encodeJson(session.toJson()));
    }
    vellora::testing::await(service.restore());
  }

  std::shared_ptr<vellora::testing::MemorySecretStore> secrets =
      std::make_shared<vellora::testing::MemorySecretStore>();
  cloud::SecureSessionVault vault{secrets};
  // A closed port: a request fails at once instead of waiting for a resolver.
  cloud::SyncHttpClient http{QStringLiteral("https://127.0.0.1:1")};
  cloud::AccountApi api{http};
  core::ManualClock clock;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  vellora::testing::FakePhotoCache photos;
  cloud::AccountService service{api, vault, photos, clock, identity, google, apple};
};

// Holds a value back until the test lets it through.
template <typename T>
struct Gate {
  std::optional<T> value;
  std::coroutine_handle<> waiter;

  void open(T next) {
    value = std::move(next);
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }
  auto wait() {
    struct Awaiter {
      Gate* gate;
      bool await_ready() const { return gate->value.has_value(); }
      void await_suspend(std::coroutine_handle<> handle) { gate->waiter = handle; }
      T await_resume() {
        T taken = std::move(*gate->value);
        gate->value.reset();
        return taken;
      }
    };
    return Awaiter{this};
  }
};

}  // namespace vellora::views::testing
