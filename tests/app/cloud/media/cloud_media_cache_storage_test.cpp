// The cloud media cache reading s3rver through the fake cloud's storage gate, signed by the app's
// read signing with the read credential the fake cloud hands out.

#include "app/cloud/media/cloud_media_cache.h"
#include "app/cloud/media/cloud_storage_reader.h"
#include "app/cloud/media/credential_storage_signer.h"
#include "app/library/images/cloud_image_provider.h"
#include "tests/app/cloud/media/cloud_media_fakes.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"
#include "tools/fakecloud/storage_signer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace vellora::cloud {
namespace {

using backup::MediaObjectKind;
using database::CatalogMedia;
using vellora::testing::await;

using FakeCredentialFetcher = testing::FakeCredentialFetcher;

// The app's signer, counting the reads it signs.
class CountingSigner final : public StorageGetSigner {
 public:
  explicit CountingSigner(StorageGetSigner& signer) : signer_(signer) {}
  QCoro::Task<SignedStorageGet> signedGet(MediaObjectKind kind, QString contentId) override {
    // Counted when the signature is asked for, before any answer, so a test can tell that a read
    // has begun while storage still holds it back.
    ++signs;
    auto signing = signer_.signedGet(kind, contentId);
    co_return co_await signing;
  }
  // Passed on so that the wrapped signer really drops its credential; the retry after a refusal
  // depends on it.
  void forgetCredential() override { signer_.forgetCredential(); }

  int signs = 0;

 private:
  StorageGetSigner& signer_;
};
using FakeRecords = testing::FakeRecords;

// The read path is built from the inside out: fetcher, credential provider, app signer, counting
// signer, storage reader, cache. The members are declared in that same order, so the cache goes
// first on destruction and each stage outlives the ones built on it.
class CloudMediaCacheStorageTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(root.isValid());
    session = signIn(control->createAccount());
    // Runs once per fetch and uses the session's token, so the sign-in above has to come first.
    fetcher.emplace([this] {
      return http->bearer("POST", api("/v1/media/vellora/read-credential"), session.accessToken)
          .json();
    });
    // Credentials and signing run on real time, while the cache below gets the manual clock.
    credentials.emplace(*fetcher, core::RealClock::instance());
    appSigner.emplace(*credentials, core::RealClock::instance());
    signer.emplace(*appSigner);
    transfers.emplace(counter, QSslCertificate::fromPath(peers.caFile));
    reader.emplace(*transfers, *signer);
    CloudMediaCacheConfig config;
    // Keeps the cache inside the test's temporary folder, away from the cache of the user running
    // the tests.
    config.cacheLocation = [this] { return root.filePath("cache"); };
    cache.emplace(records, *reader, clock, workers, config);
  }

  // Puts an object where the account's read credential reaches it.
  void put(MediaObjectKind kind, const QString& id, const QByteArray& bytes) {
    // Writes straight to the s3 endpoint with a URL signed for the administrator, so storing an
    // object uses neither the app's signer nor its read credential.
    fakecloud::StorageConfig admin;
    admin.endpoint = QUrl(peers.s3);
    admin.bucket = "vellora-test";
    admin.accessKey = "S3RVER";
    admin.secretKey = "S3RVER";
    // A thumbnail of id "aaa" would land at "<account>/vellora/t/aaa".
    const QString key = session.accountId + "/vellora/" + backup::objectCode(kind) + "/" + id;
    const QUrl url =
        fakecloud::presignUrl(admin, "PUT", key, QDateTime::currentMSecsSinceEpoch(), 600);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(http->send("PUT", url, bytes).status, 200);
  }
  // The storage GETs of the account's log whose path ends with `tail`.
  int storageGets(const QString& tail) {
    int count = 0;
    for (const QJsonObject& request : control->log(session.accountId)) {
      // Matching on the end of the path, such as "/t/" and the id, keeps reads of other kinds and
      // other ids out of the count.
      if (request.value("method").toString() == "GET" &&
          request.value("path").toString().endsWith(tail)) {
        ++count;
      }
    }
    return count;
  }
  QString cached(const QString& code, const QString& id) const {
    return root.filePath("cache/cloud/" + code + "/" + id);
  }

  QTemporaryDir root;
  SignedIn session;
  FakeRecords records;
  backup::UploadByteCounter counter;
  std::optional<backup::ObjectTransferClient> transfers;
  std::optional<FakeCredentialFetcher> fetcher;
  std::optional<backup::ReadCredentialProvider> credentials;
  std::optional<CredentialStorageSigner> appSigner;
  std::optional<CountingSigner> signer;
  std::optional<CloudStorageReader> reader;
  core::ManualClock clock;
  QThreadPool workers;
  std::optional<CloudMediaCache> cache;
};

// Ids here are 64 characters long; the same character repeated gives a distinct, well-formed id.
QString idOf(char c) {
  return QString(64, QLatin1Char(c));
}

TEST_F(CloudMediaCacheStorageTest, TwoTilesGetOneThumbnailWithOneRead) {
  const QString id = idOf('a');
  put(MediaObjectKind::thumbnail, id, "thumbnail from storage");
  // Neither call is awaited before the other is made, so the second request arrives while the
  // first is still under way and can join its read.
  auto first = cache->thumbnail(id);
  auto second = cache->thumbnail(id);
  EXPECT_EQ(await(std::move(first)), QByteArray("thumbnail from storage"));
  EXPECT_EQ(await(std::move(second)), QByteArray("thumbnail from storage"));
  EXPECT_EQ(storageGets("/t/" + id), 1);
  // The bytes are handed over before they are on disk, so every look at the files waits for the
  // writes first.
  await(cache->writesDone());
  EXPECT_TRUE(QFileInfo::exists(cached("t", id)));

  // A clear while the storage read runs (held back a moment): the bytes still come, nothing is
  // written.
  const QString other = idOf('b');
  put(MediaObjectKind::thumbnail, other, "other thumbnail");
  control->addFault(session.accountId,
                    {{"route", "STORAGE GET"}, {"action", "answer"}, {"delay_ms", 300}});
  auto during = cache->thumbnail(other);
  // The first thumbnail took one signature, so a count of 2 means the read of the second has
  // started. Clearing earlier would not test a clear during a read.
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return signer->signs == 2; }));
  await(cache->clear());
  EXPECT_EQ(await(std::move(during)), QByteArray("other thumbnail"));
  await(cache->writesDone());
  // The whole folder is gone: the clear removed the first thumbnail, and the late bytes of the
  // second did not create the folder again.
  EXPECT_FALSE(QFileInfo::exists(root.filePath("cache/cloud")));
}

TEST_F(CloudMediaCacheStorageTest, DisplayImagesAndWhatStorageDoesNotHold) {
  CatalogMedia withoutScreen;
  // "the original file" is exactly 17 bytes, so a body that just reaches its recorded size is
  // accepted.
  withoutScreen.size = 17;
  CatalogMedia missing;
  missing.screen = 100;
  records.records = {{idOf('1'), withoutScreen}, {idOf('2'), missing}};
  put(MediaObjectKind::original, idOf('1'), "the original file");
  EXPECT_EQ(await(cache->displayImage(idOf('1'))), QByteArray("the original file"));
  await(cache->writesDone());
  // Without a screen object the original is shown instead, and its bytes are kept under "s", where
  // the next display looks. The ".part" name must be gone once the file is complete.
  EXPECT_TRUE(QFileInfo::exists(cached("s", idOf('1'))));
  EXPECT_FALSE(QFileInfo::exists(cached("s", idOf('1') + ".part")));

  EXPECT_EQ(await(cache->displayImage(idOf('2'))), std::nullopt);  // storage answers 404
  EXPECT_EQ(storageGets("/s/" + idOf('2')), 1);
  QThreadPool decoders;
  // One id has a record but no object, the other has no record. The provider turns both into the
  // same error.
  for (const QString& id : {idOf('2'), idOf('3')}) {
    images::CloudImageProvider provider(*cache, {id, images::CloudImageLoad::display});
    EXPECT_THROW(await(provider.load(decoders)), images::CloudImageMissing);
  }
  const int before = control->log(session.accountId).size();
  for (const QString& id : {QString("ABC"), idOf('a').left(63)}) {
    EXPECT_EQ(await(cache->thumbnail(id)), std::nullopt);
  }
  // An id that is too short is refused before any request, so the log does not grow at all, not
  // even by a credential fetch.
  EXPECT_EQ(control->log(session.accountId).size(), before);
}

TEST_F(CloudMediaCacheStorageTest, ABodyIsNeverReadPastItsRecordedSize) {
  CatalogMedia small;
  small.size = 1000;
  // The bound for a screen object is its own recorded 10 bytes, not the 1,000 of the original.
  small.screen = 10;
  records.records = {{idOf('7'), small}};
  put(MediaObjectKind::screen, idOf('7'), QByteArray(100'000, 's'));
  EXPECT_THROW(await(cache->displayImage(idOf('7'))), CloudObjectTooLarge);
  CatalogMedia original;
  // With no screen size the original is read instead, with its 10 bytes as the bound. This takes
  // the path that streams into a file.
  original.size = 10;
  records.records = {{idOf('8'), original}};
  put(MediaObjectKind::original, idOf('8'), QByteArray(100'000, 'o'));
  EXPECT_THROW(await(cache->displayImage(idOf('8'))), CloudObjectTooLarge);
  await(cache->writesDone());
  // Neither refusal may leave anything behind, not even a partly written file.
  EXPECT_TRUE(QDir(root.filePath("cache/cloud/s")).isEmpty());
}

TEST_F(CloudMediaCacheStorageTest, ARefusedCredentialIsReplacedOnce) {
  const QString id = idOf('c');
  put(MediaObjectKind::thumbnail, id, "after a fresh credential");
  control->addFault(session.accountId, {{"route", "STORAGE GET"}, {"status", 403}, {"count", 1}});
  EXPECT_EQ(await(cache->thumbnail(id)), QByteArray("after a fresh credential"));
  // One fetch for the first try and one after the 403.
  EXPECT_EQ(fetcher->fetches, 2);

  const QString refused = idOf('d');
  // Two refusals also use up the retry, so the error reaches the caller instead of a third try.
  control->addFault(session.accountId, {{"route", "STORAGE GET"}, {"status", 403}, {"count", 2}});
  try {
    await(cache->thumbnail(refused));
    // Without this line a read that does not throw would pass unnoticed.
    ADD_FAILURE() << "read";
  } catch (const StorageReadError& e) {
    EXPECT_STREQ(e.what(), "get_403");
  }
}

}  // namespace
}  // namespace vellora::cloud
