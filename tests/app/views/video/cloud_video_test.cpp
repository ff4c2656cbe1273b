/*
 * Checks how a cloud video gets its signed address: which credential signs it, how long the
 * address lives and what the player is finally given. A fake fetcher supplies a provider that
 * keeps the last credential, the signer signs with it, and the source factory gives the playback
 * controller either a local file or the signed address. Fetcher, provider and signer share one
 * manual clock, so a test ages a credential by moving the clock between the first fetch and the
 * signing.
 */
#include "app/views/video/cloud_video_signer.h"
#include "app/views/video/video_source_factory.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/video/video_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using backup::MediaReadCredential;
using Duration = std::chrono::microseconds;

class FakeFetcher : public backup::ReadCredentialFetcher {
 public:
  explicit FakeFetcher(core::Clock& clock, std::chrono::milliseconds lifetime = 1h)
      : clock_(clock), lifetime_(lifetime) {}
  // The fetch is counted before it can fail, so failed attempts count too. The expiry is set from
  // the clock at the moment of the fetch, which means a renewed credential gets its full lifetime
  // again.
  QCoro::Task<MediaReadCredential> fetchReadCredential() override {
    ++fetches;
    if (fail) throw std::runtime_error("offline");
    co_return MediaReadCredential{u"AKIA"_qs,  u"s3cr3t"_qs,
                                  u"token"_qs, clock_.now().addMSecs(lifetime_.count()),
                                  u"media"_qs, QUrl(u"https://storage.test"_qs),
                                  u"eu"_qs,    u"users/u1/"_qs};
  }
  int fetches = 0;
  bool fail = false;

 private:
  core::Clock& clock_;
  std::chrono::milliseconds lifetime_;
};

// The X-Amz-Expires of a signed address, and the address without its query.
std::pair<QString, QString> expiresAndPlace(const QString& address) {
  const QUrl url(address);
  QUrl place = url;
  place.setQuery(QString());
  return {QUrlQuery(url).queryItemValue(u"X-Amz-Expires"_qs), place.toString()};
}

// Each member takes references to the ones above it, so this order is also the order in which they
// must be built.
class CloudVideoTest : public ::testing::Test {
 protected:
  core::ManualClock clock;
  FakeFetcher fetcher{clock};
  backup::ReadCredentialProvider credentials{fetcher, clock};
  views::CloudVideoSigner videoSigner{credentials, clock};
  VideoFixture fixture;
  views::VideoSourceFactory sources{{fixture.locate(), &videoSigner, fixture.players_()}};

  // Caches a credential that expires `left` from now.
  void cacheExpiringIn(std::chrono::minutes left) {
    await(credentials.credential());
    // Relies on the fetcher's default lifetime of one hour: to leave 9 minutes the clock moves 51.
    clock.advanceMs(std::chrono::milliseconds(60min - left).count());
  }
};

TEST_F(CloudVideoTest, TheCachedCredentialIsUsedOnlyWithMoreThanTenMinutesLeft) {
  struct Case {
    std::chrono::minutes left;
    int fetches;
    const char* expires;
  };
  // With 15 minutes left the kept credential signs for 900 seconds. Exactly 10 minutes is already
  // too little: a second fetch brings a fresh hour, hence 3600.
  for (const Case& c : {Case{15min, 1, "900"}, Case{10min, 2, "3600"}, Case{9min, 2, "3600"}}) {
    // Built anew for each case, so the fetch count starts at 0 and no credential carries over; the
    // clock is shared and keeps moving forward.
    FakeFetcher caseFetcher{clock};
    backup::ReadCredentialProvider caseCredentials{caseFetcher, clock};
    views::CloudVideoSigner caseSigner{caseCredentials, clock};
    await(caseCredentials.credential());
    clock.advanceMs(std::chrono::milliseconds(60min - c.left).count());
    const QString address = await(caseSigner.signedUrl(u"abc"_qs));
    EXPECT_EQ(caseFetcher.fetches, c.fetches) << c.left.count();
    EXPECT_EQ(expiresAndPlace(address),
              std::make_pair(QString::fromLatin1(c.expires),
                             u"https://storage.test/media/users/u1/o/abc"_qs))
        << c.left.count();
  }
}

TEST_F(CloudVideoTest, TheAddressLivesTheCredentialsRemainingWholeSecondsWithinAMinuteAndAnHour) {
  struct Case {
    std::chrono::milliseconds left;
    const char* expires;
  };
  // Five hours are cut to 3600 seconds and 30 seconds are raised to 60. In between, fractions are
  // dropped: 20 minutes and 30.999 seconds give 1230, not 1231.
  for (const Case& c : {Case{5h, "3600"}, Case{20min + 30s, "1230"}, Case{20min + 30'999ms, "1230"},
                        Case{30s, "60"}}) {
    FakeFetcher caseFetcher{clock, c.left};
    backup::ReadCredentialProvider caseCredentials{caseFetcher, clock};
    views::CloudVideoSigner caseSigner{caseCredentials, clock};
    const QString address = await(caseSigner.signedUrl(u"abc"_qs));
    EXPECT_EQ(expiresAndPlace(address).first, QString::fromLatin1(c.expires)) << c.left.count();
  }
}

TEST_F(CloudVideoTest, AddressLifetimeIsCappedAtAnHourAndAtLeastAMinute) {
  using views::CloudVideoSigner;
  EXPECT_EQ(CloudVideoSigner::addressLifetime(3'600'000'000us), Duration(1h));
  // The limits apply in microseconds and nothing is rounded here: one below the hour passes
  // unchanged. Negative time left, from an expired credential, gives the minimum.
  EXPECT_EQ(CloudVideoSigner::addressLifetime(3'599'999'999us), Duration(3'599'999'999));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(60'000'000us), Duration(60s));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(59'999'999us), Duration(60s));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(-5s), Duration(60s));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(60'000'001us), Duration(60'000'001));
}

TEST_F(CloudVideoTest, AFailedFetchKeepsTheCacheAndFailsTheOpenWithoutTheAddress) {
  // Nine minutes is below the limit, so opening the item has to fetch again, and that fetch fails.
  cacheExpiringIn(9min);
  const auto cached = credentials.kept();
  fetcher.fail = true;
  LogCapture log;
  views::VideoPlaybackController controller{sources};
  await(controller.openItem(videoItem(u"c:abc"_qs, library::MediaOrigin::cloud)));
  // The failure doesn't escape from openItem(); it shows as the controller's state and as one log
  // line with the exception's type only.
  EXPECT_TRUE(controller.isOpenFailed());
  EXPECT_EQ(credentials.kept(), cached);
  EXPECT_EQ(log.lines,
            QStringList{u"vídeo: falha ao assinar a leitura da nuvem: runtime_error"_qs});
}

TEST_F(CloudVideoTest, ACloudOnlyVideoPlaysFromItsSignedAddressWithNothingLogged) {
  LogCapture log;
  views::VideoPlaybackController controller{sources};
  await(controller.openItem(videoItem(u"c:abc"_qs, library::MediaOrigin::cloud)));
  ASSERT_NE(controller.handle(), nullptr);
  ASSERT_EQ(fixture.players.back()->opened.size(), 1u);
  const QString address = fixture.players.back()->opened.front();
  EXPECT_EQ(expiresAndPlace(address).second, u"https://storage.test/media/users/u1/o/abc"_qs);
  // The secret is used to sign but must not appear in the address, nor in the credential's own
  // text form checked below.
  EXPECT_FALSE(address.contains(u"s3cr3t"));
  EXPECT_TRUE(log.lines.isEmpty());
  EXPECT_FALSE(credentials.kept()->toString().contains(u"s3cr3t"));
}

TEST_F(CloudVideoTest, AnItemAlsoOnThisComputerPlaysItsFile) {
  fixture.addFile(u"f:both"_qs, u"/lib/both.mp4"_qs);
  library::MediaEntry::Fields fields = videoItem(u"f:both"_qs).fields();
  fields.origin = library::MediaOrigin::both;
  // The item has a cloud id too, so it could be streamed; the local file still wins, and no
  // credential is fetched.
  fields.contentId = u"abc"_qs;
  views::VideoPlaybackController controller{sources};
  await(controller.openItem(library::MediaEntry(fields)));
  ASSERT_FALSE(fixture.players.empty());
  EXPECT_EQ(fixture.players.back()->opened, std::vector<QString>{u"/lib/both.mp4"_qs});
  EXPECT_EQ(fetcher.fetches, 0);
}

}  // namespace
}  // namespace vellora::testing
