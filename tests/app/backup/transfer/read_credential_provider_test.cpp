// The kept read credential under a manual clock.

#include "app/backup/transfer/media_read_credential.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vellora::backup {
namespace {

using namespace std::chrono_literals;
using vellora::testing::await;

// Each fetch answers a credential numbered in order ("K1", "K2" ...) that lives an hour;
// a fetch finishes only after the event loop has turned, so two calls can overlap.
class CountingFetcher : public ReadCredentialFetcher {
 public:
  // Holds a reference to the clock that the provider also uses, so advancing it ages the
  // credentials for both.
  explicit CountingFetcher(const core::Clock& clock) : clock_(clock) {}
  QCoro::Task<MediaReadCredential> fetchReadCredential() override {
    // Taken before the wait below, so overlapping fetches get different numbers in the order of
    // their calls.
    const int number = ++fetches;
    const QDateTime expiresAt = clock_.now().addSecs(3600);
    co_await QCoro::sleepFor(1ms);
    MediaReadCredential credential;
    credential.accessKeyId = QStringLiteral("K%1").arg(number);
    credential.expiresAt = expiresAt;
    credential.prefix = QStringLiteral("acc/");
    co_return credential;
  }
  int fetches = 0;

 private:
  const core::Clock& clock_;
};

TEST(ReadCredentialProviderTest, ACredentialWithTenMinutesOrLessLeftIsFetchedAgain) {
  struct Case {
    std::chrono::milliseconds left;
    int fetches;
  };
  // One second over ten minutes keeps the credential; exactly ten minutes already fetches again.
  for (const Case& c : {Case{10min + 1s, 1}, Case{10min, 2}, Case{9min, 2}, Case{0min, 2}}) {
    core::ManualClock clock;
    CountingFetcher fetcher{clock};
    ReadCredentialProvider provider{fetcher, clock};
    await(provider.credential());
    // The credential lives an hour, so its age is an hour less the time left: for 9 minutes left
    // the clock moves on by 51.
    clock.advanceMs((1h - c.left).count());
    const MediaReadCredential second = await(provider.credential());
    EXPECT_EQ(fetcher.fetches, c.fetches) << c.left.count();
    // The number in the key tells which fetch it came from: K1 is the kept one, K2 a new one.
    EXPECT_EQ(second.accessKeyId, QStringLiteral("K%1").arg(c.fetches));
  }
}

TEST(ReadCredentialProviderTest, TwoReadsWithoutACredentialBothFetchAndTheLastAnswerIsKept) {
  core::ManualClock clock;
  CountingFetcher fetcher{clock};
  ReadCredentialProvider provider{fetcher, clock};
  // The lambda is a coroutine that captures by reference, so it needs a name that outlives its
  // task. Both calls start before either is awaited, and the second finds nothing kept.
  auto both = [&]() -> QCoro::Task<QStringList> {
    auto first = provider.credential();
    auto second = provider.credential();
    const MediaReadCredential a = co_await first;
    const MediaReadCredential b = co_await second;
    co_return QStringList{a.accessKeyId, b.accessKeyId};
  };
  EXPECT_EQ(await(both()), (QStringList{"K1", "K2"}));
  EXPECT_EQ(fetcher.fetches, 2);
  ASSERT_TRUE(provider.kept().has_value());
  EXPECT_EQ(provider.kept()->accessKeyId, "K2");

  // K2 still has its full hour, so only forgetting it can cause the third fetch.
  provider.forget();
  EXPECT_EQ(await(provider.credential()).accessKeyId, "K3");
}

TEST(ReadCredentialProviderTest, ValidityIsStrictlyBeforeTheExpiry) {
  MediaReadCredential credential;
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  credential.expiresAt = now.addSecs(600);
  // 600 seconds left against a margin of 10 minutes is a tie and not valid; one millisecond more
  // is enough.
  EXPECT_FALSE(credentialValidFor(credential, now, 10min));
  EXPECT_TRUE(credentialValidFor(credential, now.addMSecs(-1), 10min));
}

}  // namespace
}  // namespace vellora::backup
