// Where an item lives, with the device list of the fake cloud: held only here or by another
// computer, the list failing, the names kept ten minutes; local items with their queue record
// and the bound account's backup switch.

#include "app/backup/listing/cloud_presence.h"
#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/queue/backup_queue.h"
#include "app/cloud/account/account_api.h"
#include "app/shell/preferences_file.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::backup;
using library::MediaEntry;
using library::MediaOrigin;
using vellora::testing::await;

namespace {

const QString kThisDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOtherDevice = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
// Holds content in the catalog but is missing from the account's device list, so no name can be
// found for it.
const QString kUnknownDevice = QStringLiteral("cccccccccccccccccccccccccccccccc");
// The first part of the stamp is the time in milliseconds, the same number as kStampMs, and the
// last part is the id of the device that wrote it.
const QString kStamp = QStringLiteral("1717243200123-0001-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
constexpr qint64 kStampMs = 1'717'243'200'123;

// A contentId of nullopt stands for a local file that has not been hashed yet, which leaves
// nothing to look up in the catalog.
MediaEntry itemOf(const QString& key, MediaOrigin origin, std::optional<QString> contentId) {
  MediaEntry::Fields f;
  f.key = key;
  f.origin = origin;
  f.contentId = std::move(contentId);
  f.takenTime = QDateTime::fromMSecsSinceEpoch(kStampMs);
  return MediaEntry(f);
}

// A trashed entry keeps its media and is not marked deleted; it differs from a live one just by
// trashedAt.
database::CatalogMediaEntry mediaEntry(const QString& id, database::PresenceMap presence,
                                       bool trashed = false) {
  database::CatalogMedia media;
  media.takenAt = kStampMs;
  if (trashed) media.trashedAt = kStampMs + 1;
  return {id, media, kStamp, false, std::move(presence)};
}

// Runs the resolver against a fake cloud account, with a real catalog database and preferences
// file. The catalog snapshot is a plain member that tests fill through holdCloud, and the manual
// clock decides when the kept device names expire.
class CloudPresenceTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // code below would go on to use a fake cloud that may not have started.
    if (HasFatalFailure()) return;
    const QJsonArray devices{QJsonObject{{"id", kOtherDevice},
                                         {"app_id", "vellora"},
                                         {"platform", "windows"},
                                         {"name", "Escritório"},
                                         {"app_version", "0.9.0"}}};
    account = control->createAccount({{"devices", devices}});
    user = signIn(account, kThisDevice);
    // The client is given the fake cloud's own CA certificate, as its TLS certificate would not be
    // accepted otherwise.
    http.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    accountApi.emplace(*http);
    await(db.run([](database::Session& s) { s.ensureOpen(); }));
    preferences = std::make_unique<shell::PreferenceStore>(
        std::make_shared<shell::PreferencesFile>(prefsDir.filePath("preferences.json")));
    settings = std::make_unique<BackupSettingsStore>(*preferences, clock);

    // The snapshot and the account are read when the resolver asks, so changes made by a test
    // after SetUp take effect.
    CloudPresenceSources sources;
    sources.snapshot = [this] { return snapshot; };
    sources.boundAccount = [this] { return std::optional<QString>(user.accountId); };
    sources.currentDeviceId = []() -> QCoro::Task<QString> { co_return kThisDevice; };
    sources.fetchDevices = [this] {
      // Counted before the request goes out, so a failed fetch counts too. The tests use this to
      // tell a kept name from a new request.
      ++fetches;
      return accountApi->listDevices(user.accessToken);
    };
    resolver = std::make_unique<CloudPresenceResolver>(std::move(sources), store, *settings, clock);
  }

  // Rebuilds the snapshot from a copy of its media plus the new entry, so repeated calls add up.
  // An entry with the same content id is replaced.
  void holdCloud(database::CatalogMediaEntry entry) {
    QMap<QString, database::CatalogMediaEntry> media = snapshot.media();
    media.insert(entry.contentId, entry);
    snapshot = CatalogSnapshot::of(media, {}, {});
  }

  views::MediaCloudState resolve(const MediaEntry& item) {
    return await(resolver->resolveCloudPresence(item));
  }

  QJsonObject account;
  SignedIn user;
  // Optional because the server address and CA file are known once the base SetUp has run.
  std::optional<cloud::SyncHttpClient> http;
  std::optional<cloud::AccountApi> accountApi;
  database::testing::TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  QTemporaryDir prefsDir;
  std::unique_ptr<shell::PreferenceStore> preferences;
  core::ManualClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC)};
  std::unique_ptr<BackupSettingsStore> settings;
  CatalogSnapshot snapshot;
  int fetches = 0;
  // Declared last, so it is destroyed first, while the store, settings and clock it was built with
  // still exist.
  std::unique_ptr<CloudPresenceResolver> resolver;
};

TEST_F(CloudPresenceTest, CloudOnlyItemsNameTheOtherComputerThatHoldsThem) {
  // Three cases of holder: c1 is on this computer alone, c2 on this one, an unlisted one and the
  // listed one, and c3 has a mark for the other computer that says it no longer has the file.
  const database::PresenceMark has{true, kStamp};
  holdCloud(mediaEntry("c1", {{kThisDevice, has}}));
  holdCloud(mediaEntry("c2", {{kThisDevice, has}, {kUnknownDevice, has}, {kOtherDevice, has}}));
  holdCloud(mediaEntry("c3", {{kOtherDevice, {false, kStamp}}}));

  const views::MediaCloudState onlyHere = resolve(itemOf("c:c1", MediaOrigin::cloud, "c1"));
  EXPECT_EQ(onlyHere.location, MediaOrigin::cloud);
  EXPECT_EQ(onlyHere.since, QDateTime::fromMSecsSinceEpoch(kStampMs));
  EXPECT_EQ(onlyHere.deviceName, std::nullopt);
  EXPECT_EQ(onlyHere.queueRecord, std::nullopt);
  EXPECT_FALSE(onlyHere.backupOn);
  // With this computer as the sole holder there is no other name to look up, so the device list is
  // not requested.
  EXPECT_EQ(fetches, 0);

  // The first holder the list names; one the list does not know is passed over.
  EXPECT_EQ(resolve(itemOf("c:c2", MediaOrigin::cloud, "c2")).deviceName, "Escritório");
  // A device that no longer holds it is no holder.
  EXPECT_EQ(resolve(itemOf("c:c3", MediaOrigin::cloud, "c3")).deviceName, std::nullopt);
}

TEST_F(CloudPresenceTest, AFailingDeviceListLeavesTheNameOut) {
  holdCloud(mediaEntry("c2", {{kOtherDevice, {true, kStamp}}}));
  // The fault hits the device list route alone. The location comes from the item and the catalog,
  // so it must survive the error, and the name is simply left empty instead of the failure
  // reaching the caller.
  control->addFault(user.accountId, {{"route", "GET /v1/me/devices"}, {"status", 500}});
  const views::MediaCloudState failed = resolve(itemOf("c:c2", MediaOrigin::cloud, "c2"));
  EXPECT_EQ(failed.location, MediaOrigin::cloud);
  EXPECT_EQ(failed.deviceName, std::nullopt);
  EXPECT_EQ(fetches, 1);

  // Nothing kept from the failure: the next one asks again.
  control->clearFaults(user.accountId);
  EXPECT_EQ(resolve(itemOf("c:c2", MediaOrigin::cloud, "c2")).deviceName, "Escritório");
  EXPECT_EQ(fetches, 2);
}

TEST_F(CloudPresenceTest, DeviceNamesAreKeptTenMinutes) {
  holdCloud(mediaEntry("c2", {{kOtherDevice, {true, kStamp}}}));
  const MediaEntry item = itemOf("c:c2", MediaOrigin::cloud, "c2");
  EXPECT_EQ(resolve(item).deviceName, "Escritório");
  EXPECT_EQ(fetches, 1);
  // One millisecond short of the lifetime the kept names still serve. The next step lands exactly
  // on it, and that already counts as expired, so the second fetch follows.
  clock.advanceMs(CloudPresenceResolver::kDeviceNamesLifetimeMs - 1);
  EXPECT_EQ(resolve(item).deviceName, "Escritório");
  EXPECT_EQ(fetches, 1);
  clock.advanceMs(1);
  EXPECT_EQ(resolve(item).deviceName, "Escritório");
  EXPECT_EQ(fetches, 2);
}

TEST_F(CloudPresenceTest, LocalItemsTellTheCloudCopyOrTheQueueRecord) {
  holdCloud(mediaEntry("aa", {{kThisDevice, {true, kStamp}}}));
  // No device is recorded as holding this one, so resolving it further down needs no device list.
  holdCloud(mediaEntry("tt", {}, /*trashed=*/true));
  const QString key = QStringLiteral("f:0123456789abcdef0123456789abcdef");

  // Held by the cloud too: since when, nothing of the queue.
  const views::MediaCloudState both = resolve(itemOf(key, MediaOrigin::both, "aa"));
  EXPECT_EQ(both.location, MediaOrigin::both);
  EXPECT_EQ(both.since, QDateTime::fromMSecsSinceEpoch(kStampMs));
  EXPECT_EQ(both.queueRecord, std::nullopt);

  // In the cloud trash, or not hashed yet: the queue record and the backup switch.
  BackupQueueItem record;
  // The record is found by the item's key, not by its content id. That is why the unhashed item in
  // the loop below gets the same record as the hashed one.
  record.assetId = key;
  record.state = BackupItemState::excluded;
  record.reason = QStringLiteral("videos");
  record.contentId = QStringLiteral("tt");
  await(saveQueueItem(store, record));
  // Settings are saved per account. The id must be the one the boundAccount source returns, or
  // backupOn would not reflect them.
  await(settings->save(BackupSettings{}.copyWith(true), user.accountId));
  // Both ids must give the same answer: content in the cloud trash does not count as a cloud copy,
  // so "tt" is treated like an item with no content id, with no since time.
  for (const std::optional<QString>& id :
       {std::optional<QString>("tt"), std::optional<QString>()}) {
    const views::MediaCloudState local = resolve(itemOf(key, MediaOrigin::device, id));
    EXPECT_EQ(local.location, MediaOrigin::device);
    EXPECT_EQ(local.since, std::nullopt);
    EXPECT_EQ(local.queueRecord,
              (views::BackupQueueRecord{BackupItemState::excluded, QStringLiteral("videos"),
                                        QStringLiteral("tt")}));
    EXPECT_TRUE(local.backupOn);
  }
  // A trashed cloud-only item still tells where it lives.
  EXPECT_EQ(resolve(itemOf("c:tt", MediaOrigin::cloud, "tt")).location, MediaOrigin::cloud);
  EXPECT_EQ(fetches, 0);
}

}  // namespace
