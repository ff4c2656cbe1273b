#include "app/views/video/cloud_video_signer.h"
#include "app/views/video/read_credential_provider.h"
#include "app/views/video/video_source_factory.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/video/video_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using views::MediaReadCredential;
using Duration = std::chrono::microseconds;

class FakeFetcher : public views::ReadCredentialFetcher {
 public:
  explicit FakeFetcher(core::Clock& clock) : clock_(clock) {}
  QCoro::Task<MediaReadCredential> fetchReadCredential() override {
    ++fetches;
    if (fail) throw std::runtime_error("offline");
    co_return MediaReadCredential{
        clock_.now().addSecs(3600),
        u"users/u1/"_qs,
        {u"https://storage.test"_qs, u"media"_qs, u"eu"_qs, u"AKIA"_qs, u"s3cr3t"_qs, u"token"_qs}};
  }
  int fetches = 0;
  bool fail = false;

 private:
  core::Clock& clock_;
};

class FakeSigner : public views::StorageReadSigner {
 public:
  QString presignOriginal(const MediaReadCredential& credential, const QString& contentId,
                          Duration lifetime, const QDateTime&) const override {
    lifetimes.push_back(lifetime);
    return credential.storage.endpoint + u"/"_qs + credential.keyPrefix + u"original/"_qs +
           contentId + u"?X-Amz-Signature="_qs + credential.storage.secret;
  }
  mutable std::vector<Duration> lifetimes;
};

class CloudVideoTest : public ::testing::Test {
 protected:
  core::ManualClock clock;
  FakeFetcher fetcher{clock};
  FakeSigner signer;
  views::ReadCredentialProvider credentials{fetcher, clock};
  views::CloudVideoSigner videoSigner{credentials, signer, clock};
  VideoFixture fixture;
  views::VideoSourceFactory sources{{fixture.locate(), &videoSigner, fixture.players_()}};

  // Caches a credential that expires `left` from now.
  void cacheExpiringIn(std::chrono::minutes left) {
    await(credentials.credential());
    clock.advanceMs(std::chrono::milliseconds(60min - left).count());
  }
};

TEST_F(CloudVideoTest, TheCachedCredentialIsUsedOnlyWithMoreThanTenMinutesLeft) {
  struct Case {
    std::chrono::minutes left;
    int fetches;
    Duration lifetime;
  };
  for (const Case& c : {Case{15min, 1, 15min}, Case{10min, 2, 1h}, Case{9min, 2, 1h}}) {
    FakeFetcher caseFetcher{clock};
    views::ReadCredentialProvider caseCredentials{caseFetcher, clock};
    views::CloudVideoSigner caseSigner{caseCredentials, signer, clock};
    await(caseCredentials.credential());
    clock.advanceMs(std::chrono::milliseconds(60min - c.left).count());
    const QString address = await(caseSigner.signedUrl(u"abc"_qs));
    EXPECT_EQ(caseFetcher.fetches, c.fetches) << c.left.count();
    EXPECT_EQ(signer.lifetimes.back(), c.lifetime) << c.left.count();
    EXPECT_EQ(address, u"https://storage.test/users/u1/original/abc?X-Amz-Signature=s3cr3t"_qs);
  }
}

TEST_F(CloudVideoTest, AddressLifetimeIsCappedAtAnHourAndAtLeastAMinute) {
  using views::CloudVideoSigner;
  EXPECT_EQ(CloudVideoSigner::addressLifetime(3'600'000'000us), Duration(1h));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(3'599'999'999us), Duration(3'599'999'999));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(60'000'000us), Duration(60s));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(59'999'999us), Duration(60s));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(-5s), Duration(60s));
  EXPECT_EQ(CloudVideoSigner::addressLifetime(60'000'001us), Duration(60'000'001));
}

TEST_F(CloudVideoTest, AFailedFetchKeepsTheCacheAndFailsTheOpenWithoutTheAddress) {
  cacheExpiringIn(9min);
  const auto cached = credentials.cached();
  fetcher.fail = true;
  LogCapture log;
  views::VideoPlaybackController controller{sources};
  await(controller.openItem(videoItem(u"c:abc"_qs, library::MediaOrigin::cloud)));
  EXPECT_TRUE(controller.isOpenFailed());
  EXPECT_EQ(credentials.cached(), cached);
  EXPECT_EQ(log.lines,
            QStringList{u"vídeo: falha ao assinar a leitura da nuvem: runtime_error"_qs});
}

TEST_F(CloudVideoTest, ACloudOnlyVideoPlaysFromItsSignedAddressWithNothingLogged) {
  LogCapture log;
  views::VideoPlaybackController controller{sources};
  await(controller.openItem(videoItem(u"c:abc"_qs, library::MediaOrigin::cloud)));
  ASSERT_NE(controller.handle(), nullptr);
  EXPECT_EQ(fixture.players.back()->opened,
            std::vector<QString>{
                u"https://storage.test/users/u1/original/abc?X-Amz-Signature=s3cr3t"_qs});
  EXPECT_TRUE(log.lines.isEmpty());
  EXPECT_FALSE(credentials.cached()->toString().contains(u"s3cr3t"));
}

TEST_F(CloudVideoTest, AnItemAlsoOnThisComputerPlaysItsFile) {
  fixture.addFile(u"f:both"_qs, u"/lib/both.mp4"_qs);
  library::MediaEntry::Fields fields = videoItem(u"f:both"_qs).fields();
  fields.origin = library::MediaOrigin::both;
  fields.contentId = u"abc"_qs;
  views::VideoPlaybackController controller{sources};
  await(controller.openItem(library::MediaEntry(fields)));
  ASSERT_FALSE(fixture.players.empty());
  EXPECT_EQ(fixture.players.back()->opened, std::vector<QString>{u"/lib/both.mp4"_qs});
  EXPECT_EQ(fetcher.fetches, 0);
}

}  // namespace
}  // namespace vellora::testing
