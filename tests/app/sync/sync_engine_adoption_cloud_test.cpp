// Several computers of one account through the fake cloud: convergence of the synced settings,
// a new computer adopting the account's values, snapshots removing what the service no longer
// has, and the account binding.

#include "app/sync/hlc_timestamp.h"
#include "app/sync/settings_sync_adapter.h"
#include "tests/app/sync/engine_device.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::EngineDevice;

namespace {

class SyncAdoptionCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    account = control->createAccount();
    accountId = account.value("id").toString();
  }

  // A computer signed in to the account; `before` runs on it before its engine starts.
  std::unique_ptr<EngineDevice> device(const std::function<void(EngineDevice&)>& before = {}) {
    auto computer = std::make_unique<EngineDevice>(peers);
    const SignedIn user = signIn(account, computer->deviceId());
    if (before) before(*computer);
    computer->signIn(user.accountId, user.accessToken, user.refreshToken);
    return computer;
  }

  int vellora(const QString& route) {
    int count = 0;
    for (const QJsonObject& entry : control->log(accountId)) {
      if (entry.value("route").toString() == route &&
          entry.value("path").toString().contains("/v1/sync/vellora/")) {
        ++count;
      }
    }
    return count;
  }

  QJsonObject account;
  QString accountId;
};

TEST_F(SyncAdoptionCloudTest, ThreeComputersConvergeAndANewOneTakesTheAccountsValues) {
  auto a = device();
  auto b = device();
  auto c = device();
  // Out of touch with each other, A and then B change the same settings; A also the font.
  a->write("theme_mode", "dark");
  a->write("grid_columns", "4");
  a->write("font_family", "Inter");
  b->clock.advanceMs(1'000);
  b->write("theme_mode", "light");
  b->write("grid_columns", "6");
  for (int round = 0; round < 2; ++round) {
    for (EngineDevice* computer : {a.get(), b.get(), c.get()}) computer->sync();
  }

  for (EngineDevice* computer : {a.get(), b.get(), c.get()}) {
    EXPECT_EQ(computer->engine->status().state, SyncState::idle);
    EXPECT_EQ(computer->outboxCount(), 0);
    EXPECT_EQ(computer->pref("theme_mode"), "light");
    EXPECT_EQ(computer->pref("grid_columns"), "6");
    EXPECT_EQ(computer->pref("font_family"), "Inter");
    for (const QString& key : syncedSettingsKeys()) {
      SCOPED_TRACE(key.toStdString());
      EXPECT_EQ(computer->pref(key), a->pref(key));
      EXPECT_EQ(computer->meta("settings_hlc:" + key), a->meta("settings_hlc:" + key));
    }
  }

  // D had settings of its own before it joined, never recorded for sync.
  auto d = device([](EngineDevice& computer) {
    await(computer.prefs.setString("theme_mode", "dark"));
    await(computer.prefs.setString("time_format", "h12"));
  });
  EXPECT_EQ(d->pref("theme_mode"), "light");
  EXPECT_EQ(d->meta("settings_hlc:theme_mode"), b->meta("settings_hlc:theme_mode"));
  // Its other value stays, unstamped and unsent, so any stamped value of the account wins.
  EXPECT_EQ(d->pref("time_format"), "h12");
  EXPECT_EQ(d->meta("settings_hlc:time_format"), HlcTimestamp::zero().toText());
  EXPECT_EQ(d->outboxCount(), 0);
  EXPECT_EQ(d->meta("settings_adopt"), std::nullopt);
  EXPECT_EQ(d->meta("owner_user_id"), accountId);
  d->sync();
  a->sync();
  EXPECT_EQ(a->pref("time_format"), std::nullopt);
  EXPECT_EQ(a->pref("theme_mode"), "light");
}

TEST_F(SyncAdoptionCloudTest, AdoptionWaitsUntilTheSettingsFamilyHasBeenRead) {
  auto d = device([this](EngineDevice& computer) {
    await(computer.prefs.setString("theme_mode", "dark"));
    control->addFault(
        accountId,
        {{"route", "GET /v1/sync/{app}/snapshot"}, {"status", 200}, {"body", "not an answer"}});
  });
  // The family's first read failed: the account's settings are not known yet.
  EXPECT_EQ(d->engine->status().state, SyncState::idle);
  EXPECT_EQ(d->meta("settings_adopt"), "1");
  EXPECT_EQ(d->meta("settings_hlc:theme_mode"), std::nullopt);

  // Read now, and holding nothing: the local value joins the account.
  d->sync();
  EXPECT_EQ(d->meta("settings_adopt"), std::nullopt);
  EXPECT_NE(d->meta("settings_hlc:theme_mode"), HlcTimestamp::zero().toText());
  d->sync();
  EXPECT_EQ(d->outboxCount(), 0);
  auto e = device();
  EXPECT_EQ(e->pref("theme_mode"), "dark");
}

TEST_F(SyncAdoptionCloudTest, ASnapshotRemovesLocalValuesTheServiceLacksAndTheirParkedRecords) {
  auto a = device();
  auto b = device();
  b->write("theme_mode", "dark");
  b->sync();
  // A value A holds with a stamp of its own that the service never got, nothing waiting to send
  // it; and a removal parked for a record the service does not have either.
  await(a->prefs.setString("font_family", "Inter"));
  await(a->engine->store().setMeta("settings_hlc:font_family", a->engine->clock().nowText()));
  await(a->engine->store().setMeta("settings_seen:font_family", QString("\"Inter\"")));
  const QString gridUid = settingsRecordUid("grid_columns");
  await(a->engine->store().upsertParked("settings", gridUid, a->engine->clock().nowText(),
                                        std::nullopt, a->clock.now().toMSecsSinceEpoch()));
  control->clearLog(accountId);
  control->addFault(
      accountId,
      {{"route", "GET /v1/sync/{app}/pull"}, {"status", 410}, {"message", "cursor_expired"}});

  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  EXPECT_EQ(vellora("GET /v1/sync/{app}/snapshot"), 1);
  EXPECT_EQ(a->pref("theme_mode"), "dark");
  EXPECT_EQ(a->pref("font_family"), std::nullopt);
  EXPECT_EQ(a->meta("settings_seen:font_family"), "null");
  EXPECT_EQ(await(a->engine->store().getParked("settings", gridUid)), std::nullopt);
  // Removed here only: nothing goes out for it.
  EXPECT_EQ(a->outboxCount(), 0);
  EXPECT_EQ(vellora("POST /v1/sync/{app}/push"), 0);
}

TEST_F(SyncAdoptionCloudTest, AnOlderStoreNamingItsUserIsThatOwnersAndAdoptsNothing) {
  auto a = device([this](EngineDevice& computer) {
    SyncStore store(computer.db);
    await(store.setMeta("user_id", QString(accountId)));
    await(store.setMeta("first_sync_done", QString("1")));
  });
  EXPECT_EQ(a->engine->boundUserId(), accountId);
  EXPECT_EQ(a->meta("owner_user_id"), accountId);
  EXPECT_EQ(a->meta("user_id"), std::nullopt);
  EXPECT_EQ(a->meta("first_sync_done"), "1");
  EXPECT_EQ(a->meta("settings_adopt"), std::nullopt);
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
}

TEST_F(SyncAdoptionCloudTest, SignedOutTheEngineBindsNobodyAndRunsNoCycle) {
  EngineDevice computer(peers);
  computer.start();
  EXPECT_EQ(computer.engine->status().state, SyncState::signedOut);
  EXPECT_EQ(computer.engine->boundUserId(), std::nullopt);
  EXPECT_FALSE(computer.engine->isAccountSwitchBlocked());
  computer.sync();
  EXPECT_EQ(computer.engine->status().state, SyncState::signedOut);
  EXPECT_EQ(computer.meta("owner_user_id"), std::nullopt);
  EXPECT_EQ(computer.meta("last_sync_at"), std::nullopt);
}

}  // namespace
