// The settings adapter over a real preferences file and a real sync store: what a local write
// records, what a remote value does to the preferences, adoption and clearing.

#include "app/sync/settings_sync_adapter.h"

#include "app/database/catalog_database.h"
#include "app/shell/app_settings_holder.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/shell/settings_repository.h"
#include "app/shell/synced_settings.h"
#include "app/sync/hlc_timestamp.h"
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/sync_outbox.h"
#include "app/sync/sync_store.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace vellora;
using namespace vellora::sync;
using database::CatalogDatabase;
using database::Session;
using database::testing::RawSqlite;
using database::testing::TempDataHome;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

// This uid and the next are the hashes of theme_mode and font_family, written out instead of
// computed. Devices find each other's records by these uids, so a change to the hash has to fail a
// test.
const QString kThemeUid = QStringLiteral("dac62bf4410148ecc9977c19510334cd");
const QString kFontUid = QStringLiteral("6292f5f9896509a4868c09436c4321b1");
// 500 seconds after the manual clock's default start, and so newer than the stamps that local
// writes get in these tests.
const QString kRemoteStamp = QStringLiteral("1700000500000-0000-0123456789abcdef0123456789abcdef");

class SettingsSyncAdapterTest : public ::testing::Test {
 protected:
  TempDataHome home;
  CatalogDatabase db;
  SyncStore store{db};
  core::ManualClock clock;
  HybridLogicalClock hlc{clock};
  SyncOutbox outbox{store, clock};
  QTemporaryDir prefsDir;
  std::shared_ptr<shell::PreferencesFile> file =
      std::make_shared<shell::PreferencesFile>(prefsDir.filePath("preferences.json"));
  shell::PreferenceStore prefs{file};
  SettingsSyncAdapter adapter{prefs};
  shell::SyncedSettingsHook hook{adapter};
  std::unique_ptr<RawSqlite> raw;
  QStringList announced;
  // Comes after the list and the adapter it refers to, so it is the first of the three to be
  // destroyed.
  core::Subscription listening =
      adapter.keyChanges().listen([this](const QString& key) { announced << key; });

  void SetUp() override {
    // Opens the catalog, so the database file and its tables are there before the raw connection
    // reads them.
    await(db.run([](Session& s) { s.ensureOpen(); }));
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }

  // Not part of SetUp, because several tests need preferences written or set before the adapter is
  // attached.
  void attach() { await(adapter.attach({&hlc, &outbox, &store})); }
  // A local write as the settings repository makes it.
  void write(const QString& key, const QString& value) {
    await(prefs.setString(key, value));
    await(hook.keyWritten(key));
  }
  QStringList outboxUids() {
    // The manual clock stands still, so entries can share the same enqueued_at. The uid as second
    // key keeps the order of the rows fixed.
    return raw->rows("SELECT entity, uid FROM sync_outbox ORDER BY enqueued_at, uid");
  }
  std::optional<QString> meta(const QString& key) { return await(store.getMeta(key)); }
  std::optional<QString> pref(const QString& key) { return await(prefs.getString(key)); }
};

TEST_F(SettingsSyncAdapterTest, ARecordIsNamedByTheHashOfItsKey) {
  EXPECT_EQ(settingsRecordUid("theme_mode"), kThemeUid);
  EXPECT_EQ(adapter.keyForUid(kFontUid), "font_family");
  // The uid of a key that is not synced leads back to no key, even though its hash is well formed.
  EXPECT_EQ(adapter.keyForUid(settingsRecordUid("desktop_tile_size")), std::nullopt);
  EXPECT_EQ(syncedSettingsKeys().size(), 22);
  // The order of this list matters beyond the list itself: clearing and the list of local uids
  // both follow it.
  EXPECT_EQ(syncedSettingsKeys().first(), "theme_mode");
  EXPECT_EQ(syncedSettingsKeys().last(), "account_bar_menu_order");
}

TEST_F(SettingsSyncAdapterTest, OnlyAChangedSyncedValueIsRecordedAndQueued) {
  attach();
  write("theme_mode", "dark");
  // The repeated value equals the one in settings_seen, so it is not recorded again. The next
  // write has a key that is not synced and leaves no stamp at all.
  write("theme_mode", "dark");
  write("desktop_tile_size", "240");
  EXPECT_EQ(outboxUids(), QStringList{"settings|" + kThemeUid});
  const std::optional<QString> stamp = meta("settings_hlc:theme_mode");
  ASSERT_TRUE(stamp && isHlcText(*stamp));
  // The seen value is kept as JSON text, quotes included. A removed setting can then be stored as
  // null, which differs from having no entry.
  EXPECT_EQ(meta("settings_seen:theme_mode"), "\"dark\"");
  // The family keeps its own copy of the stamp and a dirty mark, apart from the outbox, so each
  // channel can tell for itself what it still has to send.
  EXPECT_EQ(meta("family_hlc:theme_mode"), stamp);
  EXPECT_EQ(meta("family_dirty:theme_mode"), "1");
  EXPECT_EQ(meta("settings_hlc:desktop_tile_size"), std::nullopt);

  const std::optional<LocalSyncRecord> record = await(adapter.readRecord(kThemeUid));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->hlc, *stamp);
  EXPECT_FALSE(record->deleted);
  ASSERT_TRUE(record->payload);
  EXPECT_EQ(kit::encodeJson(*record->payload), R"({"key":"theme_mode","value":"dark"})");
  // Nothing goes back to the app for its own writes.
  EXPECT_TRUE(announced.isEmpty());
}

TEST_F(SettingsSyncAdapterTest, WritesBeforeAttachAreRecordedOnceEachWhenItAttaches) {
  write("font_family", "Inter");
  write("theme_mode", "dark");
  write("font_family", "Lato");
  // A key waits only once however often it is written, at the place of its first write.
  EXPECT_EQ(adapter.pendingKeys(), (QStringList{"font_family", "theme_mode"}));
  EXPECT_EQ(meta("settings_hlc:font_family"), std::nullopt);

  attach();
  EXPECT_TRUE(adapter.pendingKeys().isEmpty());
  EXPECT_EQ(outboxUids(), (QStringList{"settings|" + kFontUid, "settings|" + kThemeUid}));
  // The value is read when the adapter attaches, so the last write is recorded and "Inter" never
  // gets a stamp.
  EXPECT_EQ(meta("settings_seen:font_family"), "\"Lato\"");
  // A second attach (engine restart) finds nothing waiting.
  await(store.clearOutbox());
  attach();
  EXPECT_TRUE(outboxUids().isEmpty());
}

TEST_F(SettingsSyncAdapterTest, RemoteValuesReachThePreferencesWithoutEcho) {
  attach();
  // These two settings get local values first, so the removal and the changed number below meet
  // something to replace. The outbox is then cleared so that an echo would stand out.
  write("grid_columns", "5");
  write("theme_mode", "light");
  await(store.clearOutbox());

  struct Case {
    QString key;
    bool deleted;
    std::optional<kit::JsonValue> value;
    std::optional<QString> stored;
    QString seen;
  };
  // Preferences hold text, so a JSON value is turned into text first: 3.0 becomes "3" without a
  // decimal part, 2.5 stays "2.5" and true becomes "true". settings_seen then holds that text as a
  // JSON string, or null after a removal.
  const std::vector<Case> cases = {
      {"theme_mode", true, std::nullopt, std::nullopt, "null"},
      {"grid_columns", false, kit::JsonValue(3.0), "3", "\"3\""},
      {"font_family", false, kit::JsonValue(QStringLiteral("Inter")), "Inter", "\"Inter\""},
      {"cloud_badges", false, kit::JsonValue(true), "true", "\"true\""},
      {"time_format", false, kit::JsonValue(2.5), "2.5", "\"2.5\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    std::optional<kit::JsonObject> payload;
    if (c.value) payload = kit::JsonObject{{"key", c.key}, {"value", *c.value}};
    await(adapter.applyRemote(settingsRecordUid(c.key), c.deleted, kRemoteStamp, payload));
    EXPECT_EQ(pref(c.key), c.stored);
    EXPECT_EQ(meta("settings_hlc:" + c.key), kRemoteStamp);
    EXPECT_EQ(meta("settings_seen:" + c.key), c.seen);
    EXPECT_EQ(announced.last(), c.key);

    const std::optional<LocalSyncRecord> record =
        await(adapter.readRecord(settingsRecordUid(c.key)));
    // A removed setting still has a record, marked deleted and carrying the remote stamp, so later
    // changes have a version to be compared with.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hlc, kRemoteStamp);
    EXPECT_EQ(record->deleted, c.deleted);
  }
  // The applied values are not sent back out, not even when the hook hears of them again.
  await(hook.keyWritten("grid_columns"));
  // The hook finds the text "3" that settings_seen already holds, so the setting counts as
  // unchanged and nothing is queued.
  EXPECT_TRUE(outboxUids().isEmpty());
  // The uids follow the order of the synced keys and not the order of arrival. theme_mode is
  // missing because its value was removed.
  EXPECT_EQ(await(adapter.localUidList()),
            (QStringList{settingsRecordUid("font_family"), settingsRecordUid("time_format"),
                         settingsRecordUid("grid_columns"), settingsRecordUid("cloud_badges")}));
  // An unknown uid changes nothing.
  await(adapter.applyRemote(QString(32, u'f'), false, kRemoteStamp,
                            kit::JsonObject{{"key", "theme_mode"}, {"value", "dark"}}));
  // The payload names a synced key, but the uid matches none, and it is the uid that decides.
  EXPECT_EQ(pref("theme_mode"), std::nullopt);
}

TEST_F(SettingsSyncAdapterTest, AThemeFromAnotherDeviceReachesTheAppSettingsWithoutARestart) {
  attach();
  write("theme_mode", "light");
  await(store.clearOutbox());
  // Declared before the subscription below, whose callback refers to it, so the subscription ends
  // while the holder still exists.
  shell::AppSettingsHolder holder(std::make_unique<shell::SettingsRepository>(prefs, hook));
  // As the app root does: every announced key asks the settings for a refresh.
  const core::Subscription refreshing = adapter.keyChanges().listen(
      [&holder](const QString&) { holder.add(shell::AppSettingsRefreshRequested{}); });
  holder.add(shell::AppSettingsRefreshRequested{});
  // The refresh does not finish at once, hence the waiting. Seeing light first makes sure that the
  // dark theme below comes from the remote change and not from the first load.
  ASSERT_TRUE(spinUntil([&] { return holder.state().themeMode == kit::QfThemeMode::light; }));

  await(adapter.applyRemote(kThemeUid, false, kRemoteStamp,
                            kit::JsonObject{{"key", "theme_mode"}, {"value", "dark"}}));
  EXPECT_TRUE(spinUntil([&] { return holder.state().themeMode == kit::QfThemeMode::dark; }));
  EXPECT_TRUE(outboxUids().isEmpty());
}

TEST_F(SettingsSyncAdapterTest, AnUnstampedValueWaitsWhileAdoptionIsPending) {
  // Written without the hook, so the value is in the preferences but has no stamp.
  await(prefs.setString("font_family", "Inter"));
  attach();
  await(store.setMeta("settings_adopt", QStringLiteral("1")));
  // While settings_adopt is set, a value without a stamp is reported as no record, so it cannot
  // yet compete with what the account holds.
  EXPECT_EQ(await(adapter.readRecord(kFontUid)), std::nullopt);
  await(store.setMeta("settings_adopt", std::nullopt));
  const std::optional<LocalSyncRecord> record = await(adapter.readRecord(kFontUid));
  ASSERT_TRUE(record);
  // With the flag gone, reading the record gives the value its stamp: settings_hlc and
  // settings_seen are filled in although nothing was written through the hook.
  EXPECT_EQ(meta("settings_hlc:font_family"), record->hlc);
  EXPECT_EQ(meta("settings_seen:font_family"), "\"Inter\"");
}

TEST_F(SettingsSyncAdapterTest, AdoptionAfterARemoteValueStampsLocalValuesWithZero) {
  await(prefs.setString("font_family", "Inter"));
  await(prefs.setString("home_view", "grid"));
  attach();
  await(store.setMeta("settings_adopt", QStringLiteral("1")));
  await(adapter.applyRemote(kThemeUid, false, kRemoteStamp,
                            kit::JsonObject{{"key", "theme_mode"}, {"value", "dark"}}));
  // A remote value that arrives during adoption leaves this mark, and adoptLocalSettings takes the
  // account to have settings already.
  EXPECT_EQ(meta("settings_adopt_received"), "1");

  await(adapter.adoptLocalSettings(false));
  const QString zero = HlcTimestamp::zero().toText();
  // The zero stamp sorts below every stamp a clock issues, so the account's values win over these
  // local ones. For the same reason they are not queued, while theme_mode keeps the stamp it
  // arrived with.
  EXPECT_EQ(meta("settings_hlc:font_family"), zero);
  EXPECT_EQ(meta("settings_hlc:home_view"), zero);
  EXPECT_EQ(meta("settings_seen:home_view"), "\"grid\"");
  EXPECT_EQ(meta("settings_hlc:theme_mode"), kRemoteStamp);
  EXPECT_TRUE(outboxUids().isEmpty());
}

TEST_F(SettingsSyncAdapterTest, AdoptionWithoutARemoteValuePushesLocalValues) {
  await(prefs.setString("font_family", "Inter"));
  attach();
  await(adapter.adoptLocalSettings(false));
  // No remote value has arrived, so the local one gets a real stamp and is queued to be sent.
  EXPECT_EQ(outboxUids(), QStringList{"settings|" + kFontUid});
  const std::optional<QString> stamp = meta("settings_hlc:font_family");
  ASSERT_TRUE(stamp);
  EXPECT_NE(*stamp, HlcTimestamp::zero().toText());
}

TEST_F(SettingsSyncAdapterTest, ClearingRemovesTheValuesItHoldsInKeyOrder) {
  attach();
  write("account_bar_hidden", "[]");
  write("theme_mode", "dark");
  await(prefs.setString("desktop_tile_size", "240"));
  // The settings were written in the opposite order, so this result shows that clearing follows
  // the list of synced keys. desktop_tile_size is not on that list and keeps its value.
  EXPECT_EQ(await(adapter.clearLocal()), (QStringList{"theme_mode", "account_bar_hidden"}));
  EXPECT_EQ(announced, (QStringList{"theme_mode", "account_bar_hidden"}));
  EXPECT_EQ(pref("theme_mode"), std::nullopt);
  EXPECT_EQ(pref("desktop_tile_size"), "240");
  // Clearing deletes the entry, where a remote removal would store null. No record is left behind,
  // so the list of local uids is empty as well.
  EXPECT_EQ(meta("settings_seen:theme_mode"), std::nullopt);
  EXPECT_TRUE(await(adapter.localUids()).isEmpty());
}

}  // namespace
