// The account photo cache and the avatar against the fake's account photos: what is kept,
// what is refused, clears during a download, and one download per address.

#include "app/cloud/account/account_service.h"
#include "app/cloud/account/file_account_photo_cache.h"
#include "app/cloud/session/secure_session_vault.h"
#include "app/views/account/account_avatar.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/support/english_root.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace vellora;
using namespace vellora::cloud;
using vellora::testing::await;

namespace {

// Runs the real file-backed photo cache against the fake cloud's photo route and compares the path
// it returns, the files left in its folder and the requests the fake has logged. A fresh account
// supplies the photo address, which is the cache's key, and faults put on the route shape the
// answers. The last test puts a restored account service and two avatar widgets on top of the same
// cache. Request counts and faults both go by this route string, so it has to equal the one the
// fake writes to its log.
constexpr auto kPhotoRoute = "GET /photos/{name}";

class PhotoCacheCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it is checked here
    // before `control` and `peers` are used.
    if (HasFatalFailure()) return;
    account =
        control->createAccount({{"email", "ana@example.com"}, {"name", "Ana"}, {"photo", true}});
    address = account.value("photo_url").toString();
    ASSERT_TRUE(address.startsWith("https://")) << address.toStdString();
    // Nothing in the fixture creates this subfolder, so the rights seen later on it are those it
    // gets when the cache stores a photo.
    folder = dir.path() + "/tessaran_sync/account_photo";
    // Built here and not as a plain member because the folder and the fake's CA file are known
    // only now.
    cache.emplace(folder, QSslCertificate::fromPath(peers.caFile));
  }

  QString id() const { return account.value("id").toString(); }
  // Counts requests that reached the fake, so an answer from memory or disk leaves the number as
  // it was.
  int photoGets() {
    int count = 0;
    for (const QJsonObject& entry : control->log(id())) {
      if (entry.value("route").toString() == kPhotoRoute) ++count;
    }
    return count;
  }
  void fault(QJsonObject options) {
    options.insert("route", kPhotoRoute);
    control->addFault(id(), options);
  }
  // Hidden files are listed too, so a leftover under a dot name would also show.
  QStringList filesInFolder() const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QJsonObject account;
  QString address;
  // Declared before `cache`, so the cache is destroyed while its folder still exists.
  QTemporaryDir dir;
  QString folder;
  std::optional<FileAccountPhotoCache> cache;
};

TEST_F(PhotoCacheCloudTest, KeepsThePhotoUnderItsHashPrivatelyAndFindsItAfterARestart) {
  const std::optional<QString> file = await(cache->photoFile(address));
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, folder + "/" + FileAccountPhotoCache::fileNameOf(address));
  EXPECT_EQ(FileAccountPhotoCache::fileNameOf(address).size(), 64);
  EXPECT_EQ(cache->cachedFile(address), file);
  // The mask covers the owner, user, group and other digits, so equality also proves that group
  // and others have no rights. Qt reports the current user's rights beside the owner's: the folder
  // gives 0x7700 and the file below 0x6600.
  EXPECT_EQ(QFile::permissions(folder) & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadUser |
                                                     QFile::WriteUser | QFile::ExeUser);
  EXPECT_EQ(QFile::permissions(*file) & 0x7777,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  EXPECT_EQ(filesInFolder(), QStringList{FileAccountPhotoCache::fileNameOf(address)});
  EXPECT_EQ(photoGets(), 1);

  // A new cache on the same folder (the next run) takes the file without a request.
  FileAccountPhotoCache next(folder, QSslCertificate::fromPath(peers.caFile));
  // The file is on disk, yet a new cache does not report it until `photoFile` has been asked for
  // the address.
  EXPECT_EQ(next.cachedFile(address), std::nullopt);
  EXPECT_EQ(await(next.photoFile(address)), file);
  EXPECT_EQ(photoGets(), 1);
}

TEST_F(PhotoCacheCloudTest, KeepsOnlyImagesOfOneTo5MiBAndLogsWhyNot) {
  struct Case {
    const char* what;
    QJsonObject fault;
    bool kept;
  };
  const QJsonObject png{{"content-type", "image/png"}};
  // The size limit is inclusive: 5 * 1024 * 1024 = 5,242,880 bytes are kept and 5,242,881 are not.
  // The https redirect leads back to the same address, so its second request must get the real
  // photo.
  const std::vector<Case> cases = {
      {"exactly 5 MiB", {{"body_bytes", 5'242'880}, {"headers", png}}, true},
      {"one byte more", {{"body_bytes", 5'242'881}, {"headers", png}}, false},
      {"type in capitals", {{"headers", QJsonObject{{"content-type", "IMAGE/PNG"}}}}, true},
      {"a web page", {{"headers", QJsonObject{{"content-type", "text/html"}}}}, false},
      {"no type", {{"headers", QJsonObject{{"content-type", ""}}}}, false},
      {"empty image", {{"body", ""}, {"headers", png}}, false},
      {"not found", {{"status", 404}, {"message", "no_photo"}}, false},
      {"redirect to https",
       {{"status", 302}, {"body", ""}, {"headers", QJsonObject{{"location", address}}}},
       true},
      {"redirect to plain http",
       {{"status", 302},
        {"body", ""},
        {"headers", QJsonObject{{"location", "http://127.0.0.1:9/photo.png"}}}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a photo kept by the case before would be answered from the cache and the fault
    // would never be met.
    cache->clear();
    fault(c.fault);
    const std::optional<QString> file = await(cache->photoFile(address));
    EXPECT_EQ(file.has_value(), c.kept);
    if (file) {
      EXPECT_GT(QFileInfo(*file).size(), 0);
    } else {
      EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(", ").toStdString();
    }
    control->clearFaults(id());
  }
}

TEST_F(PhotoCacheCloudTest, AnAddressThatIsNotHttpsIsNeverFetched) {
  // The first address differs from the good one in its scheme alone, the second has no host, and
  // the third is no address.
  for (const QString& bad : {QString(address).replace("https://", "http://"),
                             QString("https:///photos/x"), QString("not a url")}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_EQ(await(cache->photoFile(bad)), std::nullopt);
  }
  EXPECT_EQ(photoGets(), 0);
}

TEST_F(PhotoCacheCloudTest, AClearDuringADownloadLeavesNothing) {
  // Holds the answer back for 300 ms, so the clear below falls into a running download.
  fault({{"delay_ms", 300}});
  // The outer optional tells whether the task has ended, the inner one is its result. With a
  // single one, "no photo" would look like "no answer yet".
  std::optional<std::optional<QString>> answer;
  // The task and the target are parameters, not captures: the temporary lambda is gone after this
  // statement, while its coroutine frame lives on. QCoro tasks start at once and keep running when
  // the returned task is dropped.
  [](QCoro::Task<std::optional<QString>> asking,
     std::optional<std::optional<QString>>& into) -> QCoro::Task<> {
    into = co_await asking;
  }(cache->photoFile(address), answer);
  cache->clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10'000));
  EXPECT_EQ(*answer, std::nullopt);
  EXPECT_EQ(cache->cachedFile(address), std::nullopt);
  EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(", ").toStdString();
  // One request proves that the clear met a download already sent and did not merely prevent it.
  EXPECT_EQ(photoGets(), 1);
}

TEST_F(PhotoCacheCloudTest, AnotherAddressReplacesTheOldFile) {
  const QJsonObject other = control->createAccount({{"photo", true}});
  const std::optional<QString> first = await(cache->photoFile(address));
  const std::optional<QString> second =
      await(cache->photoFile(other.value("photo_url").toString()));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(*second).fileName()});
  EXPECT_EQ(cache->cachedFile(address), std::nullopt);
}

// Two avatars of one signed-in account: one request, both show the photo.
TEST_F(PhotoCacheCloudTest, TwoAvatarsOfOneAddressShareOneDownload) {
  auto secrets = std::make_shared<vellora::testing::MemorySecretStore>();
  AuthSession session;
  session.accessToken = "a";
  session.accessExpiresAtMs = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
  session.refreshToken = "r";
  session.user = {id(), QString("Ana"), QString("ana@example.com")};
  session.provider = "google";
  session = session.withPhoto(address);
  // The session goes straight into the store, so `restore()` finds a signed-in account without a
  // sign-in.
  secrets->entries.insert(SecureSessionVault::kSessionKey, kit::encodeJson(session.toJson()));
  SecureSessionVault vault{secrets};
  SyncHttpClient http{peers.api};
  AccountApi api{http};
  core::ManualClock clock;
  shell::ClientIdentity identity{QStringLiteral("box"), QStringLiteral("host")};
  AppleAuthProvider google;
  AppleAuthProvider apple;
  AccountService service{api, vault, *cache, clock, identity, google, apple};
  await(service.restore());

  // Parent of both avatars and declared last, so they are destroyed before the service and cache
  // they were given.
  vellora::testing::EnglishRoot root;
  auto* small = new views::AccountAvatar(service, *cache, 28, &root.window);
  auto* large = new views::AccountAvatar(service, *cache, 48, &root.window);
  // Both avatars exist before the event loop runs again, so neither can have finished a download
  // when the other is made.
  EXPECT_TRUE(QTest::qWaitFor([&] { return small->shownFile() && large->shownFile(); }, 10'000));
  EXPECT_EQ(small->shownFile(), large->shownFile());
  EXPECT_EQ(photoGets(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return small->shows() == kit::AccountAvatar::Shows::photo; }));

  // Hiding the photo shows the initial at once and leaves the cache alone.
  await(service.setPhotoHidden(true));
  EXPECT_EQ(small->shows(), kit::AccountAvatar::Shows::placeholder);
  EXPECT_EQ(cache->cachedFile(address), small->shownFile());
}

}  // namespace
