// The section controllers over a real preferences file and the settings repository, the
// Hidden lock and a real thumbnail disk cache; backup over an in-memory account store.

#include "app/shell/app_settings_holder.h"
#include "app/views/settings/appearance_section_controller.h"
#include "app/views/settings/backup_section_controller.h"
#include "app/views/settings/gallery_section_controller.h"
#include "app/views/settings/privacy_section_controller.h"
#include "app/views/settings/settings_section_actions.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/settings/settings_fakes.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::views;
using vellora::kit::QfFontFamily;
using vellora::kit::QfThemeMode;
using vellora::testing::await;
using vellora::testing::DeviceRig;
using vellora::testing::LogCapture;
using vellora::testing::SettingsRig;
using vellora::testing::spinUntil;

namespace {

// The app settings holder over the rig's file, read once.
struct AppRig {
  SettingsRig settings;
  vellora::testing::FlakySettingsRepository* repository = nullptr;  // owned by the holder
  std::unique_ptr<shell::AppSettingsHolder> holder;

  // The raw pointer is taken before the move, since owned is null afterwards. Tests use it to make
  // writes fail or to change the store behind the controllers' backs, and it is good for as long
  // as the holder lives.
  explicit AppRig(const QJsonObject& stored = {}) : settings(stored) {
    auto owned = settings.repository();
    repository = owned.get();
    holder = std::make_unique<shell::AppSettingsHolder>(std::move(owned));
    refresh([this] { return holder->state().status == shell::AppStateStatus::loaded; });
  }
  // Asks the holder to read the settings again and waits until `done` holds.
  void refresh(const std::function<bool()>& done) {
    holder->add(shell::AppSettingsRefreshRequested{});
    // ASSERT_TRUE returns from a void function, so it can't stand in the constructor itself. A
    // failure here ends refresh() only, and the test that called it goes on.
    ASSERT_TRUE(spinUntil(done));
  }
  // The function reads the holder at each call, so a controller sees later refreshes. It holds the
  // rig by pointer, which is why tests declare the rig before the controller.
  std::function<shell::AppSettingsState()> state() {
    return [this] { return holder->state(); };
  }
};

TEST(SettingsControllersTest, UpdateWithAnUnchangedSectionDoesNothing) {
  AppRig app;
  AppearanceSectionController appearance(*app.repository, app.state());
  await(appearance.load());
  const auto loaded = appearance.state();
  ASSERT_TRUE(loaded.saved.has_value());
  EXPECT_EQ(loaded.saved->language, l10n::AppLanguages::english);
  EXPECT_EQ(loaded.saved->timeFormat, l10n::TimeFormat::half);

  await(appearance.save());
  // The whole state is compared, revision included, so a save without edits doesn't even count as
  // a save. The file has no theme_mode either: values shown as defaults are not written back.
  EXPECT_EQ(appearance.state(), loaded);
  EXPECT_FALSE(app.settings.fileContents().contains("theme_mode"));
}

TEST(SettingsControllersTest, AFailedSaveKeepsTheEditsAndUpdateRetriesIt) {
  AppRig app;
  AppearanceSectionController appearance(*app.repository, app.state());
  await(appearance.load());
  appearance.edit([](AppearanceSettings v) {
    v.themeMode = QfThemeMode::dark;
    v.fontFamily = QfFontFamily::manrope;
    return v;
  });
  // Two fields are edited and only the second one's write fails, so the save stops halfway with
  // the theme already stored.
  app.repository->failingWrites = {"font_family"};
  LogCapture log;
  await(appearance.save());

  EXPECT_EQ(appearance.state().status, SettingsSaveStatus::failed);
  // The revision counts saves that ended, failed ones too: 1 here and 2 after the retry.
  EXPECT_EQ(appearance.state().revision, 1);
  EXPECT_TRUE(appearance.isEdited());
  EXPECT_EQ(appearance.state().edited->fontFamily, QfFontFamily::manrope);
  EXPECT_EQ(log.lines, QStringList{"configurações: falha ao gravar uma seção: StoreFailure"});
  // The field before the failing one stays written.
  EXPECT_EQ(await(app.repository->themeMode()), QfThemeMode::dark);

  app.repository->failingWrites.clear();
  // The edits were kept, so the same call tries again with nothing entered anew.
  await(appearance.save());
  EXPECT_EQ(appearance.state().status, SettingsSaveStatus::saved);
  EXPECT_EQ(appearance.state().revision, 2);
  EXPECT_FALSE(appearance.isEdited());
  EXPECT_EQ(await(app.repository->fontFamily()), QfFontFamily::manrope);
}

TEST(SettingsControllersTest, ASyncedChangeReplacesTheShownValuesOnlyWithoutEdits) {
  AppRig app;
  AppearanceSectionController appearance(*app.repository, app.state());
  await(appearance.load());
  appearance.edit([](AppearanceSettings v) {
    v.fontFamily = QfFontFamily::ibmPlexSans;
    return v;
  });

  // Another device changed the theme: the holder reads it, the dialog loads again.
  await(app.repository->setString("theme_mode", "dark"));
  app.refresh([&] { return app.holder->state().themeMode == QfThemeMode::dark; });
  await(appearance.load());
  EXPECT_EQ(appearance.state().edited->fontFamily, QfFontFamily::ibmPlexSans);
  // The load leaves the section alone while it has edits: even the saved side keeps the old theme,
  // although the store already holds dark.
  EXPECT_EQ(appearance.state().saved->themeMode, QfThemeMode::system);

  // Without edits the next load may replace both sides, which brings in the dark theme and leaves
  // edited equal to saved.
  appearance.discard();
  await(appearance.load());
  EXPECT_EQ(appearance.state().saved->themeMode, QfThemeMode::dark);
  EXPECT_EQ(appearance.state().edited, appearance.state().saved);
}

TEST(SettingsControllersTest, GallerySavesEachChangedFieldAndSetsTheRealCacheLimit) {
  AppRig app;
  DeviceRig device;
  int zoom = 2;
  // The zoom step goes through the two functions, not the repository, so the local variable stands
  // for the grid's zoom: 2 is read on load and 4 is set on save.
  GallerySectionController gallery(
      GallerySectionServices{*app.repository, device.preferences, device.thumbnails, app.state(),
                             [&] { return zoom; }, [&](int step) { zoom = step; }});
  await(gallery.load());
  ASSERT_EQ(gallery.state().saved,
            (GallerySettings{2, shell::TimelineOrder::newestFirst, 2000, false}));

  gallery.edit([](GallerySettings v) {
    v.zoomStep = 4;
    v.timelineOrder = shell::TimelineOrder::oldestFirst;
    v.cacheLimitMb = 5000;
    return v;
  });
  await(gallery.save());

  EXPECT_EQ(gallery.state().status, SettingsSaveStatus::saved);
  EXPECT_EQ(zoom, 4);
  EXPECT_EQ(await(app.repository->timelineOrder()), shell::TimelineOrder::oldestFirst);
  EXPECT_EQ(await(device.preferences.thumbnailCacheLimitMb()), 5000);
  // The limit counts decimal megabytes: 5000 * 1,000,000 = 5,000,000,000 bytes, which doesn't fit
  // in 32 bits. The save has to reach the running cache as well as the stored preference.
  EXPECT_EQ(device.diskCache.limitBytes(), 5'000'000'000LL);
  // The cloud badges were not edited, so their key must not appear in the file.
  EXPECT_FALSE(app.settings.fileContents().contains("cloud_badges"));
}

TEST(SettingsControllersTest, PrivacyStoresTheMinutesAndRearmsTheLock) {
  DeviceRig device;
  PrivacySectionController privacy(device.preferences, device.lock);
  await(privacy.load());
  EXPECT_EQ(privacy.state().saved, 5);

  privacy.setEdited(15);
  await(privacy.save());
  EXPECT_EQ(privacy.state().status, SettingsSaveStatus::saved);
  EXPECT_EQ(await(device.preferences.hiddenLockMinutes()), 15);
  // The running lock takes the new delay as part of the save: 15 * 60,000 = 900,000 ms.
  EXPECT_EQ(device.lock.lockDelayMs(), 15 * 60'000);
}

TEST(SettingsControllersTest, NothingIsEditedBeforeTheFirstLoad) {
  DeviceRig device;
  PrivacySectionController privacy(device.preferences, device.lock);
  // Before a load there is no saved value to compare with, so the edit is dropped. If it were
  // kept, the save below would store 30 over a value that was never read.
  privacy.setEdited(30);
  privacy.discard();
  await(privacy.save());
  EXPECT_EQ(privacy.state(), SettingsSectionState<int>{});
}

TEST(SettingsControllersTest, CancellingTheBackupSwitchSavesTheOtherFieldsWithBackupOff) {
  DeviceRig device;
  int asked = 0;
  // The controller asks this function before it turns backup on; an empty answer means that the
  // user cancelled.
  BackupSectionController backup(device.backup,
                                 [&](BackupSettings) -> QCoro::Task<std::optional<BackupSettings>> {
                                   ++asked;
                                   co_return std::nullopt;
                                 });
  await(backup.load());
  backup.setEdited(BackupSettings{true, {"root-2"}});
  await(backup.save());

  EXPECT_EQ(asked, 1);
  EXPECT_EQ(device.backup.introAnswers, 1);
  // Cancelling takes back only the switch. The excluded folder "root-2" is stored all the same,
  // and the intro counts as answered.
  EXPECT_EQ(device.backup.stored, (BackupSettings{false, {"root-2"}}));
  EXPECT_EQ(backup.state().status, SettingsSaveStatus::saved);
  EXPECT_EQ(backup.state().saved, device.backup.stored);
  // Both sides take what was really stored, not what was edited, so the switch shows off again and
  // nothing is left to save.
  EXPECT_EQ(backup.state().edited, device.backup.stored);
  EXPECT_EQ(backup.state().revision, 1);
}

TEST(SettingsControllersTest, ABackupSaveWithNothingToWriteLeavesTheRevision) {
  DeviceRig device;
  // Backup stays off in this test, so there is no question to put and the function can be empty.
  BackupSectionController backup(device.backup, {});
  await(backup.load());
  backup.setEdited(BackupSettings{false, {"root-1"}});
  device.backup.stored = BackupSettings{false, {"root-1"}};  // written elsewhere meanwhile
  await(backup.save());
  // The save compares the edit with the store and not with its own older saved value. They are
  // equal, so it writes nothing, ends the edit and goes back to ready without counting a save.
  EXPECT_EQ(device.backup.writes, 0);
  EXPECT_EQ(backup.state().status, SettingsSaveStatus::ready);
  EXPECT_EQ(backup.state().revision, 0);
  EXPECT_FALSE(backup.isEdited());
}

TEST(SettingsControllersTest, BackupRefreshKeepsEditsButSwitchesBackupOffWhenItWentOff) {
  DeviceRig device;
  device.backup.stored = BackupSettings{true, {}};
  BackupSectionController backup(device.backup, {});
  await(backup.load());
  backup.setEdited(BackupSettings{true, {"root-1"}});

  device.backup.stored = BackupSettings{false, {}};
  await(backup.refresh());
  EXPECT_EQ(backup.state().saved, (BackupSettings{false, {}}));
  // The refresh merges field by field: the folder edit "root-1" stays, but the switch follows the
  // store. Otherwise the next save would turn backup on again after it went off elsewhere.
  EXPECT_EQ(backup.state().edited, (BackupSettings{false, {"root-1"}}));

  LogCapture log;
  device.backup.failReads = true;
  await(backup.reloadAfterAccountChange());
  EXPECT_EQ(log.lines, QStringList{"configurações: falha ao ler uma seção: StoreFailure"});
  // After a change of account the edits go even though the read failed, since they belonged to the
  // other account's settings.
  EXPECT_FALSE(backup.isEdited());
}

TEST(SettingsControllersTest, AFolderSwitchShowsAtOnceAndAFailedOneReloadsTheFolders) {
  DeviceRig device;
  device.backup.stored = BackupSettings{true, {"r2"}};
  BackupFoldersSection section(device.backup);
  section.watchSettings();
  // The value is there as soon as watchSettings() returns, with nothing awaited.
  ASSERT_EQ(section.settings().value(), (BackupSettings{true, {"r2"}}));

  // Collects each published value, so the check below also catches a change that is published
  // twice.
  std::vector<QSet<QString>> shown;
  auto following = section.settings().changes().listen(
      [&](const std::optional<BackupSettings>& s) { shown.push_back(s->excludedFolders); });
  // False puts the folder into the excluded set and true takes it out: {r2} becomes {r1, r2} and
  // then {r1}.
  await(section.changeFolderBackup("r1", false));
  EXPECT_EQ(device.backup.stored.excludedFolders, (QSet<QString>{"r1", "r2"}));
  await(section.changeFolderBackup("r2", true));
  EXPECT_EQ(shown, (std::vector<QSet<QString>>{{"r1", "r2"}, {"r1"}}));

  struct Case {
    const char* name;
    bool readsFail;
    QSet<QString> after;
    QStringList lines;
  };
  // The switch first shows {r1, r3}. When the write fails the folders are read again, which brings
  // back {r1}; when that read fails too there is nothing better to show, so {r1, r3} stays and a
  // second line is logged.
  const Case cases[] = {
      {"reloaded", false, {"r1"}, {"configurações: a pasta não mudou no backup: StoreFailure"}},
      {"reload fails too",
       true,
       {"r1", "r3"},
       {"configurações: a pasta não mudou no backup: StoreFailure",
        "configurações: as pastas do backup não foram lidas: StoreFailure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    device.backup.failFolderWrites = true;
    device.backup.failReads = c.readsFail;
    await(section.changeFolderBackup("r3", false));
    EXPECT_EQ(section.settings().value()->excludedFolders, c.after);
    EXPECT_EQ(log.lines, c.lines);
    // Reads work again, so taking r3 back leaves {r1} for the next case, whatever this one left
    // showing.
    device.backup.failReads = false;
    await(section.changeFolderBackup("r3", true));
  }
}

TEST(SettingsControllersTest, TheFoldersFollowPublishedSettings) {
  DeviceRig device;
  device.backup.stored = BackupSettings{true, {}};
  BackupFoldersSection section(device.backup);
  section.watchSettings();
  device.backup.changeElsewhere(BackupSettings{true, {"r9"}});
  EXPECT_EQ(section.settings().value()->excludedFolders, QSet<QString>{"r9"});
}

TEST(SettingsControllersTest, TwoQuickClearsRunOneAndToastOnce) {
  DeviceRig device;
  QList<bool> toasts;
  GallerySectionCache cache(device.thumbnails, [&](bool cleared) { toasts << cleared; });
  // Holds the first clear open, so that the second call meets one that is still running.
  device.thumbnails.hold = true;
  auto first = cache.clearThumbnailCache();
  auto second = cache.clearThumbnailCache();
  EXPECT_TRUE(cache.clearing().value());
  // The usage is empty during the clear, because the old figure no longer holds; its return is the
  // sign below that the clear has ended.
  EXPECT_EQ(cache.usage().value(), std::nullopt);
  device.thumbnails.hold = false;
  ASSERT_TRUE(spinUntil([&] { return cache.usage().value().has_value(); }));
  EXPECT_EQ(device.thumbnails.clears, 1);
  EXPECT_EQ(toasts, QList<bool>{true});
  EXPECT_FALSE(cache.clearing().value());

  LogCapture log;
  device.thumbnails.failClear = true;
  await(cache.clearThumbnailCache());
  // A failed clear toasts too, with false, and the list still holds the true from the first round.
  EXPECT_EQ(toasts, (QList<bool>{true, false}));
  EXPECT_TRUE(
      log.lines.contains("configurações: falha ao limpar o cache das miniaturas: StoreFailure"));
}

}  // namespace
