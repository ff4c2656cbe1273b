/*
 * Checks how the backup settings and their markers are kept as text values in a preferences file,
 * and what the store makes of missing, odd or broken ones. Each test seeds a real file, builds the
 * store over it, calls the store and then reads the file again by itself, so both the values
 * returned and the text on disk are tested. Time comes from a manual clock, which makes the
 * written times exact. Several tests also listen to the settings stream and compare what was
 * published, in order, with the calls made.
 */
#include "app/backup/settings/backup_settings_store.h"
#include "app/database/json_reader.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// The store over a real preferences file, seeded as a previous run left it.
struct SettingsRig {
  // The file is written and closed before the preference store is built over it, so the store
  // starts from the seed. Without a seed it holds an empty object, so the file exists but has no
  // keys.
  explicit SettingsRig(const QJsonObject& seed = {}) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(seed).toJson());
    file.close();
    preferences =
        std::make_unique<shell::PreferenceStore>(std::make_shared<shell::PreferencesFile>(path));
    store = std::make_unique<BackupSettingsStore>(*preferences, clock);
  }
  // The file as the next start of the app reads it.
  QJsonObject onDisk() const {
    // This goes past the store and its preferences, so a value held only in memory would not be
    // seen here.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  // The order matters: the path is made from the folder, and the store refers to the preferences
  // and the clock, so it is declared last and destroyed first.
  QTemporaryDir dir;
  QString path = dir.filePath("preferences.json");
  // The odd 123 milliseconds show whether a time is kept to the millisecond or cut to whole
  // seconds.
  core::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC)};
  std::unique_ptr<shell::PreferenceStore> preferences;
  std::unique_ptr<BackupSettingsStore> store;
};

BackupSettings defaults() {
  return BackupSettings{};
}

// The account may be absent or an empty text, and the cases below use both; neither may turn
// backup on.
struct ReadCase {
  const char* name;
  QJsonObject stored;
  std::optional<QString> account;
  BackupSettings expected;
};

TEST(BackupSettingsStoreTest, ReadsEachStoredForm) {
  BackupSettings on = defaults();
  on.enabled = true;
  BackupSettings noVideos = defaults();
  noVideos.videos = false;
  BackupSettings foldersAB = defaults();
  foldersAB.excludedFolders = {"a", "b"};
  BackupSettings flags = defaults();
  flags.icloudOnly = true;
  flags.screenshots = false;
  const QJsonObject enabledForA{{"backup_enabled", "true"}, {"backup_owner", "a"}};
  // Flags are compared with the exact text true, so anything else is false: "TRUE" leaves backup
  // off, and it turns videos off although their default is on. Backup counts as enabled only for
  // the account stored as its owner. A JSON true is read as the text true. Folders that are no
  // list read as none, and a number among them is skipped.
  const ReadCase cases[] = {
      {"nothing stored", {}, QString("a"), defaults()},
      {"owner matches", enabledForA, QString("a"), on},
      {"owner of another account", enabledForA, QString("b"), defaults()},
      {"no account id", enabledForA, std::nullopt, defaults()},
      {"enabled without an owner", {{"backup_enabled", "true"}}, QString(""), defaults()},
      {"enabled in capitals",
       {{"backup_enabled", "TRUE"}, {"backup_owner", "a"}},
       QString("a"),
       defaults()},
      {"videos in capitals", {{"backup_videos", "TRUE"}}, QString("a"), noVideos},
      {"folders as an object", {{"backup_excluded_folders", "{}"}}, QString("a"), defaults()},
      {"folders with a number",
       {{"backup_excluded_folders", "[\"b\",1,\"a\"]"}},
       QString("a"),
       foldersAB},
      {"stored booleans read as text",
       {{"backup_icloud_only", true}, {"backup_screenshots", "yes"}, {"backup_mobile_data", "no"}},
       QString("a"),
       flags},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRig rig(c.stored);
    EXPECT_EQ(await(rig.store->read(c.account)), c.expected);
  }
}

TEST(BackupSettingsStoreTest, ExcludedFoldersThatAreNotJsonFailTheRead) {
  // The list is never closed, so this is broken JSON. Unlike the object in the case above, which
  // is valid but of the wrong shape, it fails the read and is not taken as an empty list.
  SettingsRig rig({{"backup_excluded_folders", "[\"a\""}});
  EXPECT_THROW(await(rig.store->read(QString("a"))), database::JsonFormatException);
}

TEST(BackupSettingsStoreTest, ReadsTimesOnlyFromDecimalIntegers) {
  struct TimeCase {
    const char* stored;
    std::optional<qint64> ms;
  };
  // The whole text has to be a whole number: a fraction, a leading space or an empty text gives no
  // time, while a minus sign is allowed. Twenty nines are beyond the 64-bit limit of about 9.2 *
  // 10^18 and give no time either.
  const TimeCase cases[] = {
      {"1700000000123", 1'700'000'000'123},
      {"abc", std::nullopt},
      {"12.5", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"-1000", -1000},
      {"99999999999999999999", std::nullopt},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.stored);
    SettingsRig rig({{"backup_paused_until", c.stored},
                     {"backup_enabled_at", c.stored},
                     {"backup_last_sent", c.stored}});
    // The three times are stored under different keys but follow one rule, so the same text is put
    // under each and read through pointers to the three methods.
    for (auto read : {&BackupSettingsStore::pausedUntil, &BackupSettingsStore::enabledAt,
                      &BackupSettingsStore::lastSent}) {
      const std::optional<QDateTime> time = await((rig.store.get()->*read)());
      // This stops the test on a mismatch, before the value is taken out of an empty result below.
      ASSERT_EQ(time.has_value(), c.ms.has_value());
      if (c.ms) {
        EXPECT_EQ(time->toMSecsSinceEpoch(), *c.ms);
        EXPECT_EQ(time->timeSpec(), Qt::UTC);
      }
    }
  }
  SettingsRig empty;
  EXPECT_EQ(await(empty.store->pausedUntil()), std::nullopt);
}

TEST(BackupSettingsStoreTest, SaveWritesEveryKeyAndStampsOnlyWhenBackupTurnsOn) {
  // Two markers are seeded to see which of them a save that turns backup on removes: the deletion
  // marker goes, the user's pause stays.
  SettingsRig rig({{"backup_deleted_elsewhere", "a"}, {"backup_user_paused", "true"}});
  std::vector<BackupSettings> heard;
  auto listening =
      rig.store->settings().listen([&](const BackupSettings& s) { heard.push_back(s); });

  BackupSettings wanted = defaults();
  wanted.enabled = true;
  wanted.excludedFolders = {"b", "a"};
  wanted.chargingOnly = true;
  await(rig.store->save(wanted, QString("a")));
  QJsonObject disk = rig.onDisk();
  EXPECT_EQ(disk.value("backup_enabled"), "true");
  EXPECT_EQ(disk.value("backup_owner"), "a");
  EXPECT_EQ(disk.value("backup_videos"), "true");
  EXPECT_EQ(disk.value("backup_screenshots"), "true");
  // The folders went in as b, a and are stored sorted, so the same set gives the same text.
  EXPECT_EQ(disk.value("backup_excluded_folders"), "[\"a\",\"b\"]");
  EXPECT_EQ(disk.value("backup_icloud_only"), "false");
  EXPECT_EQ(disk.value("backup_mobile_data"), "false");
  EXPECT_EQ(disk.value("backup_charging_only"), "true");
  EXPECT_EQ(disk.value("backup_enabled_at"), "1700000000123");
  EXPECT_FALSE(disk.contains("backup_deleted_elsewhere"));
  EXPECT_EQ(disk.value("backup_user_paused"), "true");  // a pause outlives a save with backup on

  // Already on for the same account: the first time stays.
  rig.clock.advanceMs(5000);
  // The marker is set again to show that a save with backup already on leaves it alone, just as it
  // leaves the time alone.
  await(rig.store->markDeletedElsewhere("a"));
  await(rig.store->save(wanted.copyWith(std::nullopt, false), QString("a")));
  EXPECT_EQ(rig.onDisk().value("backup_enabled_at"), "1700000000123");
  EXPECT_EQ(rig.onDisk().value("backup_deleted_elsewhere"), "a");

  // Off, then on again: a new time, and the deletion marker goes.
  await(rig.store->disable("a"));
  EXPECT_EQ(rig.onDisk().value("backup_owner"), "a");
  rig.clock.advanceMs(1000);
  await(rig.store->save(wanted, QString("a")));
  // The clock has moved 5000 and 1000 ms from its start, so 1700000000123 becomes 1700000006123.
  EXPECT_EQ(rig.onDisk().value("backup_enabled_at"), "1700000006123");
  EXPECT_FALSE(rig.onDisk().contains("backup_deleted_elsewhere"));

  const BackupSettings noVideos = wanted.copyWith(std::nullopt, false);
  // Five values for five calls: the first save, the deletion marker, the save without videos, the
  // disable and the last save. The marker changes no setting, so it publishes the same value
  // again.
  const std::vector<BackupSettings> expected = {wanted, wanted, noVideos, noVideos.copyWith(false),
                                                wanted};
  EXPECT_EQ(heard, expected);
}

// The wanted settings say on, but without an account there is no owner to bind them to: backup is
// stored as off with an empty owner, and no time is stamped.
TEST(BackupSettingsStoreTest, SaveWithoutAnAccountTurnsBackupOffAndDropsTheUserPause) {
  SettingsRig rig({{"backup_user_paused", "true"}, {"backup_owner", "a"}});
  BackupSettings wanted = defaults();
  wanted.enabled = true;
  await(rig.store->save(wanted, std::nullopt));
  const QJsonObject disk = rig.onDisk();
  EXPECT_EQ(disk.value("backup_enabled"), "false");
  EXPECT_EQ(disk.value("backup_owner"), "");
  EXPECT_FALSE(disk.contains("backup_user_paused"));
  EXPECT_FALSE(disk.contains("backup_enabled_at"));
}

TEST(BackupSettingsStoreTest, ResetClearsThePreviousAccountsMarkers) {
  SettingsRig rig({{"backup_enabled", "true"},
                   {"backup_owner", "a"},
                   {"backup_paused_until", "1"},
                   {"backup_deleted_elsewhere", "a"},
                   {"backup_self_delete", "true"},
                   {"backup_card_dismissed", "quota"},
                   {"backup_user_paused", "true"},
                   {"backup_intro_answered", "a"},
                   {"backup_last_sent", "7"}});
  std::vector<BackupSettings> heard;
  auto listening =
      rig.store->settings().listen([&](const BackupSettings& s) { heard.push_back(s); });
  await(rig.store->reset());
  // The whole file is compared, so a marker left behind would fail the test. The answered intro
  // and the last sent time are not cleared.
  const QJsonObject expected{{"backup_enabled", "false"},
                             {"backup_owner", ""},
                             {"backup_intro_answered", "a"},
                             {"backup_last_sent", "7"}};
  EXPECT_EQ(rig.onDisk(), expected);
  EXPECT_FALSE(await(rig.store->read(QString("a"))).enabled);
  // The owner is now an empty text, and an empty account id must not count as a match for it.
  EXPECT_FALSE(await(rig.store->read(QString(""))).enabled);
  EXPECT_EQ(heard, std::vector<BackupSettings>{defaults()});
}

TEST(BackupSettingsStoreTest, SingleValuesAndTheirMarkers) {
  SettingsRig rig;
  std::vector<BackupSettings> heard;
  auto listening =
      rig.store->settings().listen([&](const BackupSettings& s) { heard.push_back(s); });

  EXPECT_FALSE(await(rig.store->isBackupUserPaused()));
  await(rig.store->setBackupUserPaused(true, QString("a")));
  EXPECT_TRUE(await(rig.store->isBackupUserPaused()));
  await(rig.store->setBackupUserPaused(false, QString("a")));
  // Setting a marker to false removes its key and does not store the text false, so a reader sees
  // the same as if it had never been set.
  EXPECT_FALSE(rig.onDisk().contains("backup_user_paused"));

  await(rig.store->setSelfDelete(true));
  EXPECT_TRUE(await(rig.store->isSelfDelete()));
  await(rig.store->setSelfDelete(false));
  EXPECT_FALSE(rig.onDisk().contains("backup_self_delete"));

  await(rig.store->markDeletedElsewhere("a"));
  // The marker stores the account's id, not a flag, so it holds for that account and says nothing
  // about another. The answered intro below works the same way.
  EXPECT_TRUE(await(rig.store->isDeletedElsewhere("a")));
  EXPECT_FALSE(await(rig.store->isDeletedElsewhere("b")));

  await(rig.store->setIntroAnswered("a"));
  EXPECT_TRUE(await(rig.store->isIntroAnswered("a")));
  EXPECT_FALSE(await(rig.store->isIntroAnswered("b")));

  EXPECT_EQ(await(rig.store->cardDismissed()), std::nullopt);
  await(rig.store->setCardDismissed("quota_full"));
  EXPECT_EQ(await(rig.store->cardDismissed()), QString("quota_full"));

  await(rig.store->setLastSent(QDateTime::fromMSecsSinceEpoch(1234, Qt::UTC)));
  // Times are stored as decimal milliseconds in text, the form the reading test above expects.
  EXPECT_EQ(rig.onDisk().value("backup_last_sent"), "1234");
  EXPECT_EQ(await(rig.store->lastSent())->toMSecsSinceEpoch(), 1234);

  // Pause toggles twice and the deletion marker: three values; the rest publish nothing.
  EXPECT_EQ(heard.size(), 3u);
}

TEST(BackupSettingsStoreTest, AccountSettingsFollowTheSignedInUser) {
  SettingsRig rig({{"backup_enabled", "true"}, {"backup_owner", "a"}});
  std::optional<QString> user = QString("a");
  // The user is asked for through a function over a local variable, so the second read sees the
  // sign-out with the same store and the same file, which still names the owner.
  auto signedIn = [&] { return user; };
  EXPECT_TRUE(await(readAccountBackupSettings(*rig.store, signedIn)).enabled);
  user = std::nullopt;
  EXPECT_FALSE(await(readAccountBackupSettings(*rig.store, signedIn)).enabled);
}

TEST(BackupExclusionTest, ReadsMembersByExactName) {
  EXPECT_EQ(database::backupExclusionByName(u"icloudOnly"), BackupExclusion::icloudOnly);
  EXPECT_EQ(database::backupExclusionByName(u"deletedElsewhere"),
            BackupExclusion::deletedElsewhere);
  // The lookup takes the bare member name in its exact case. The form with the type name in front,
  // which enumText gives below, is not accepted back.
  EXPECT_EQ(database::backupExclusionByName(u"BackupExclusion.videos"), std::nullopt);
  EXPECT_EQ(database::backupExclusionByName(u"Videos"), std::nullopt);
  EXPECT_EQ(core::enumText(BackupExclusion::quotaFull), "BackupExclusion.quotaFull");
  const auto all = core::enumValues<BackupExclusion>();
  // The count and both ends are pinned, so a member added, or put before the first or after the
  // last, shows up here.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.front(), BackupExclusion::videos);
  EXPECT_EQ(all.back(), BackupExclusion::deletedElsewhere);
}

}  // namespace
