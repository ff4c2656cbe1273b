// Two devices of one account share their settings through the settings family on the fake
// cloud: each with its own preferences file, its own sync store and its own signed-in session.
// Only family rounds run here; the engine's own channel is not involved.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/session/secure_session_vault.h"
#include "app/database/catalog_database.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/shell/synced_settings.h"
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/settings_family_sync.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_outbox.h"
#include "app/sync/sync_store.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;

namespace {

// One signed-in device with everything the settings family needs.
struct FamilyDevice {
  FamilyDevice(const vellora::testing::CloudPeers& peers, QString id)
      : deviceId(std::move(id)), http(peers.api, QSslCertificate::fromPath(peers.caFile)) {}

  // Members are built in the order they are declared, and many take references to those above
  // them: api needs http, caller needs service, and family needs adapter, store, caller and hlc.
  // Moving one above what it refers to would hand it an object that is not built yet.
  QString deviceId;
  QTemporaryDir dir;
  cloud::SyncHttpClient http;
  cloud::AccountApi api{http};
  core::ManualClock clock{QDateTime::currentDateTime()};
  cloud::SecureSessionVault vault{std::make_shared<vellora::testing::MemorySecretStore>()};
  vellora::testing::FakePhotoCache photos;
  cloud::SyncSocketConnector sockets;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  cloud::AccountService service{api, vault, photos, clock, identity, google, apple};
  cloud::AuthorizedCaller caller{http, service, sockets};
  database::CatalogDatabase db{database::testing::deviceCatalogConnection(dir.path())};
  SyncStore store{db};
  // Runs on real time, while the account service and the outbox use the manual clock. Its stamps
  // cannot be predicted, so the tests compare the stamps of two devices with each other or check a
  // range.
  HybridLogicalClock hlc{core::RealClock::instance()};
  SyncOutbox outbox{store, clock};
  shell::PreferenceStore prefs{
      std::make_shared<shell::PreferencesFile>(dir.filePath("preferences.json"))};
  SettingsSyncAdapter adapter{prefs};
  shell::SyncedSettingsHook hook{adapter};
  // The device id is fetched through a callback that captures this, so a device must not move once
  // built; the fixture holds each one by unique_ptr.
  SettingsFamilySync family{adapter, store, caller, hlc, [this] { return deviceId; }};
  QStringList announced;
  // Declared last, so the subscription ends before the list its callback writes to is destroyed.
  core::Subscription listening =
      adapter.keyChanges().listen([this](const QString& key) { announced << key; });

  // Writes the session to the vault and has the service restore it from there, which needs no
  // sign-in flow. The access token expires 600'000 ms after the manual clock's time, and no test
  // here advances that clock.
  void signIn(const QString& accountId, const QString& accessToken, const QString& refreshToken) {
    cloud::AuthSession session;
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    session.accessExpiresAtMs = clock.now().toMSecsSinceEpoch() + 600'000;
    session.user = {accountId, QStringLiteral("Ana"), QStringLiteral("ana@example.com")};
    session.provider = QStringLiteral("google");
    await(vault.writeSession(session));
    await(service.restore());
    // Must come before attach, because writes made earlier are stamped when the adapter attaches
    // and the stamps carry the node id.
    hlc.setNodeId(deviceId);
    await(adapter.attach({&hlc, &outbox, &store}));
  }
  // Both calls are needed: the first only changes the preferences, and the second tells the
  // adapter, which stamps the value and marks it for the family.
  void write(const QString& key, const QString& value) {
    await(prefs.setString(key, value));
    await(hook.keyWritten(key));
  }
  std::optional<QString> pref(const QString& key) { return await(prefs.getString(key)); }
  std::optional<QString> meta(const QString& key) { return await(store.getMeta(key)); }
};

class SettingsFamilyCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A failed ASSERT in the base method only returns from that method. Without this check the
    // setup would carry on with a cloud that did not start.
    if (HasFatalFailure()) return;
    const QJsonObject account = control->createAccount();
    a = std::make_unique<FamilyDevice>(peers, QString(32, u'a'));
    b = std::make_unique<FamilyDevice>(peers, QString(32, u'b'));
    // Two sign-ins to the same account with different device ids give each device a session of its
    // own.
    const SignedIn userA = signIn(account, a->deviceId);
    const SignedIn userB = signIn(account, b->deviceId);
    accountId = userA.accountId;
    a->signIn(userA.accountId, userA.accessToken, userA.refreshToken);
    b->signIn(userB.accountId, userB.accessToken, userB.refreshToken);
  }

  // The family's routes called so far, "route status", in order.
  QStringList familyCalls() {
    QStringList out;
    for (const QJsonObject& entry : control->log(accountId)) {
      // The logged path holds the actual app name, while the route holds only the {app}
      // placeholder, so the family's calls can be picked out by the path alone.
      if (!entry.value("path").toString().contains("/v1/sync/tessaran/")) continue;
      out << entry.value("route").toString() + u' ' +
                 QString::number(entry.value("status").toInt());
    }
    return out;
  }

  QString accountId;
  std::unique_ptr<FamilyDevice> a;
  std::unique_ptr<FamilyDevice> b;
};

TEST_F(SettingsFamilyCloudTest, ASettingTravelsBothWaysThroughTheFamily) {
  a->write("theme_mode", "dark");
  // Without a stored cursor the round first reads the empty snapshot, which gives cursor 0, and
  // then pushes. The push becomes change 1, directly after 0, so the cursor moves on to 1.
  await(a->family.sync());
  // A's own push followed its cursor directly, so the cursor skips it.
  EXPECT_EQ(a->meta("family_cursor"), "1");
  EXPECT_EQ(a->meta("family_dirty:theme_mode"), std::nullopt);

  // B has no cursor yet: its first round reads the family's snapshot.
  await(b->family.sync());
  EXPECT_EQ(b->pref("theme_mode"), "dark");
  EXPECT_EQ(b->announced, QStringList{"theme_mode"});
  EXPECT_EQ(b->meta("family_cursor"), "1");
  // B keeps the stamp that A gave the value instead of making its own, so both devices hold the
  // same version.
  EXPECT_EQ(b->meta("settings_hlc:theme_mode"), a->meta("settings_hlc:theme_mode"));

  b->write("theme_mode", "light");
  await(b->family.sync());
  EXPECT_EQ(b->meta("family_cursor"), "2");
  await(a->family.sync());
  EXPECT_EQ(a->pref("theme_mode"), "light");
  EXPECT_EQ(a->announced, QStringList{"theme_mode"});
  EXPECT_EQ(a->meta("family_cursor"), "2");
  // Four rounds make six calls: A reads a snapshot and pushes, B reads a snapshot, B pulls and
  // pushes, A pulls. A round with nothing dirty makes no push.
  EXPECT_EQ(familyCalls(),
            (QStringList{"GET /v1/sync/{app}/snapshot 200", "POST /v1/sync/{app}/push 200",
                         "GET /v1/sync/{app}/snapshot 200", "GET /v1/sync/{app}/pull 200",
                         "POST /v1/sync/{app}/push 200", "GET /v1/sync/{app}/pull 200"}));
}

TEST_F(SettingsFamilyCloudTest, AReplayedPushLeavesTheCursorAndItsRecordsComeBackSkipped) {
  // An empty first round fixes the cursor at 0, so the later rounds pull from there instead of
  // reading a snapshot.
  await(a->family.sync());
  ASSERT_EQ(a->meta("family_cursor"), "0");
  control->addFault(
      accountId, {{"route", "POST /v1/sync/{app}/push"}, {"set", QJsonObject{{"replayed", true}}}});
  a->write("font_family", "Inter");
  await(a->family.sync());
  // A replayed answer does not move the cursor. The record did arrive, though, so its dirty mark
  // is cleared and the next round does not push it again.
  EXPECT_EQ(a->meta("family_cursor"), "0");
  EXPECT_EQ(a->meta("family_dirty:font_family"), std::nullopt);

  // The next pull brings A's own record back; it is skipped, not applied again.
  await(a->family.sync());
  EXPECT_EQ(a->meta("family_cursor"), "1");
  // An applied value would be announced, so the empty list tells skipping from applying the same
  // text twice.
  EXPECT_TRUE(a->announced.isEmpty());
  EXPECT_EQ(a->pref("font_family"), "Inter");
}

TEST_F(SettingsFamilyCloudTest, AChangeWhoseKeyDoesNotHashToItsUidIsIgnoredButClocked) {
  // A stamp of a third device, 30 s ahead of real time. Only by receiving it can the clock get
  // that far, and the check below asks for 20 s, which leaves the test 10 s to run.
  const QString far =
      QStringLiteral("%1-0000-%2")
          .arg(QDateTime::currentMSecsSinceEpoch() + 30'000, 13, 10, QLatin1Char('0'))
          .arg(QString(32, u'c'));
  SyncChange forged{"settings", settingsRecordUid("theme_mode"),
                    far,        false,
                    1,          kit::JsonObject{{"key", "font_family"}, {"value", "Comic"}}};
  EXPECT_FALSE(await(a->family.applyFamilyChange(forged)));
  EXPECT_EQ(a->pref("font_family"), std::nullopt);
  EXPECT_EQ(a->pref("theme_mode"), std::nullopt);
  EXPECT_GE(a->hlc.lastMs(), QDateTime::currentMSecsSinceEpoch() + 20'000);

  // Without a key of its own the uid names it.
  SyncChange unnamed{"settings", settingsRecordUid("theme_mode"),   far, false,
                     1,          kit::JsonObject{{"value", "dark"}}};
  // The same stamp is accepted now, so the ignored change left no version behind for theme_mode.
  EXPECT_TRUE(await(a->family.applyFamilyChange(unnamed)));
  EXPECT_EQ(a->pref("theme_mode"), "dark");
}

TEST_F(SettingsFamilyCloudTest, ASnapshotWhosePagesGoRoundInCirclesEnds) {
  a->write("theme_mode", "dark");
  await(a->family.sync());
  // Each fault alters one snapshot answer so that it claims more pages and names the next
  // position. There are more of them than the walk should need, so one that fails to stop shows up
  // in the number of calls.
  const QStringList positions = {"p1", "p2", "p1", "p2", "p1", "p2", "p1"};
  for (const QString& position : positions) {
    control->addFault(accountId,
                      {{"route", "GET /v1/sync/{app}/snapshot"},
                       {"set", QJsonObject{{"has_more", true}, {"next_after", position}}}});
  }
  await(b->family.sync());
  control->clearFaults(accountId);
  const QStringList calls = familyCalls();
  // One call is A's own first round. B makes three: the first page names p1, the second p2, and
  // the third p1 again, a position already visited, so the walk stops there.
  EXPECT_EQ(calls.count("GET /v1/sync/{app}/snapshot 200"), 4) << calls.join(", ").toStdString();
  // What the pages held still arrived, and the cursor is the first page's.
  EXPECT_EQ(b->pref("theme_mode"), "dark");
  EXPECT_EQ(b->meta("family_cursor"), "1");
}

}  // namespace
