// The status of an account whose catalog head comes from the fake cloud.

#include "tests/app/backup/storage_cloud_fixture.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "tests/app/database/db_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace vellora::testing {
namespace {

using backup::BackupCardKind;
using backup::BackupHeadline;
using backup::BackupNotice;

class BackupStatusCloudTest : public StorageCloudFixture {
 protected:
  // The base SetUp can fail with an ASSERT, which only returns from that function, so the failure
  // is checked here before api and transfers are dereferenced. The uploader comes next because the
  // hub's sources call into it. engineState is left unset, so compute() has to work without an
  // engine.
  void SetUp() override {
    StorageCloudFixture::SetUp();
    if (HasFatalFailure()) return;
    uploader.emplace(*api, db, *transfers, timers, random);
    await(uploader->bind(session.accountId));
    backup::BackupStatusSources sources;
    sources.boundAccount = [this] { return uploader->boundAccount(); };
    sources.lastHead = [this] { return uploader->lastHead(); };
    sources.snapshot = [this] { return uploader->snapshot(); };
    sources.snapshots = uploader->snapshotStream();
    sources.hasSession = [] { return true; };
    hub.emplace(sources, settings, store, timers);
  }
  // Runs against the build order: the hub's sources call the uploader, and the uploader was built
  // on the base fixture's api and transfers. Left to member destruction, both would outlive the
  // base TearDown.
  void TearDown() override {
    hub.reset();
    uploader.reset();
    StorageCloudFixture::TearDown();
  }
  void turnOn() {
    backup::BackupSettings on;
    on.enabled = true;
    await(settings.save(on, session.accountId));
  }
  // The other three byte counts are zero, so the status's used bytes can be compared with `used`
  // directly.
  void headUsage(qint64 used, qint64 quota) {
    fault("GET /v1/media/{app}/head",
          {{"set", QJsonObject{{"usage", QJsonObject{{"used_bytes", used},
                                                     {"extra_bytes", 0},
                                                     {"reserved_bytes", 0},
                                                     {"trashed_bytes", 0},
                                                     {"quota_bytes", quota}}}}},
           {"count", -1}});
  }

  // Stands before db because members are built in order and db gets no path here.
  database::testing::TempDataHome home;
  QTemporaryDir folder;
  core::ManualClock now{QDateTime::currentDateTimeUtc()};
  kit::ManualTimerScheduler timers{now};
  // A fixed seed keeps the uploader's random choices the same from run to run.
  QRandomGenerator random{11};
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  shell::PreferenceStore preferences{
      std::make_shared<shell::PreferencesFile>(folder.filePath("preferences.json"))};
  backup::BackupSettingsStore settings{preferences, now};
  // Optional, because their constructor arguments exist only once SetUp has run.
  std::optional<backup::CatalogChangeUploader> uploader;
  std::optional<backup::BackupStatusHub> hub;
};

// One byte over, 1001 against 1000, is enough. The head is read once and both rounds compute from
// it. Off has to come first, since nothing turns backup off again. The switch changes the headline
// from off to full but leaves the card as it is, and the card's key carries the quota.
TEST_F(BackupStatusCloudTest, UsedAboveQuotaIsFullWithAnOverQuotaCardAlsoWithBackupOff) {
  headUsage(1001, 1000);
  await(uploader->refresh());
  ASSERT_TRUE(uploader->lastHead());
  for (const bool on : {false, true}) {
    if (on) turnOn();
    const backup::BackupStatus status = await(hub->compute());
    EXPECT_EQ(status.enabled, on);
    EXPECT_EQ(status.quotaBytes, 1000);
    EXPECT_EQ(status.usedBytes, 1001);
    EXPECT_EQ(backupPanelStateOf(status), on ? BackupHeadline::full : BackupHeadline::off);
    EXPECT_EQ(backup::backupNotices(status, now.now()),
              (std::vector<BackupNotice>{{BackupCardKind::overQuota, "over_quota:1000"}}));
  }
}

// No read has succeeded before, so there is no older head to fall back on. The account is bound
// and hasSession is true, which makes the status signed in yet not loaded, and without usage
// figures there is no card to show.
TEST_F(BackupStatusCloudTest, HeadReadsFailingFromTheStartLeaveItLoading) {
  fault("GET /v1/media/{app}/head", {{"status", 503}, {"message", "media_unavailable"}, {"count", -1}});
  EXPECT_ANY_THROW(await(uploader->refresh()));
  turnOn();
  const backup::BackupStatus status = await(hub->compute());
  EXPECT_TRUE(status.signedIn);
  EXPECT_FALSE(status.loaded);
  EXPECT_EQ(backupPanelStateOf(status), BackupHeadline::loading);
  EXPECT_TRUE(backup::backupNotices(status, now.now()).empty());
}

}  // namespace
}  // namespace vellora::testing
