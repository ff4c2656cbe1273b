// The facade's user actions over the real settings store and preferences file: pause and
// resume write only the user pause, send now clears it first, and a folder switch that
// changes nothing writes nothing and runs no cycle.

#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "tests/support/async.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellora::backup {
namespace {

using vellora::testing::await;

// Builds the facade over real stores in a temporary directory, while the backup run and the folder
// save are lambdas that count their calls. Members are destroyed in reverse order, so the facade
// goes before the stores it points to, and the directory goes last.
class BackupFacadeActionsTest : public ::testing::Test {
 protected:
  BackupFacadeActionsTest() {
    preferences = std::make_unique<shell::PreferenceStore>(
        std::make_shared<shell::PreferencesFile>(dir.filePath("preferences.json")));
    store = std::make_unique<BackupSettingsStore>(*preferences, clock);
    BackupFacadeServices services;
    services.settings = store.get();
    services.signedInAccountId = [this] { return account; };
    services.runNow = [this]() -> QCoro::Task<> {
      // The pause is read while the run is under way, which tells a pause cleared before the run
      // from one cleared only afterwards.
      auto reading = store->isBackupUserPaused();
      pausedAtRunNow = co_await reading;
      ++runs;
    };
    services.saveIntroFolderChoice = [this](BackupSettings settings) -> QCoro::Task<> {
      // The save is counted and also carried out, because later cases read what earlier ones
      // stored.
      ++saves;
      auto saving = store->save(settings, account);
      co_await saving;
    };
    facade = std::make_unique<BackupFacade>(std::move(services));
  }

  QTemporaryDir dir;
  core::ManualClock clock;
  std::unique_ptr<shell::PreferenceStore> preferences;
  std::unique_ptr<BackupSettingsStore> store;
  std::unique_ptr<BackupFacade> facade;
  std::optional<QString> account = QStringLiteral("acc-1");
  // Empty until a run happens, so the comparison with false also fails when no run came.
  std::optional<bool> pausedAtRunNow;
  int runs = 0;
  int saves = 0;
};

TEST_F(BackupFacadeActionsTest, PauseResumeAndSendNowClearsThePauseFirst) {
  await(facade->pause());
  EXPECT_TRUE(await(store->isBackupUserPaused()));
  await(facade->resumeAndRunBackup());
  EXPECT_EQ(pausedAtRunNow, false);
  EXPECT_EQ(runs, 1);
  // The earlier resume has already cleared the pause, so a new one is needed for this resume to
  // have something to clear.
  await(facade->pause());
  await(facade->resumeIfUserPaused());
  EXPECT_FALSE(await(store->isBackupUserPaused()));
}

TEST_F(BackupFacadeActionsTest, AFolderSwitchWritesOnlyAChange) {
  struct Case {
    const char* name;
    bool signedIn;
    QString root;
    bool include;
    int saves;
    QSet<QString> excluded;
  };
  // The order matters, since each case starts from what the one before it stored: the first
  // excludes r1, which makes the second a change of nothing, and r1 stays excluded until the last
  // case includes it again.
  const Case cases[] = {
      {"exclude", true, "r1", false, 1, {"r1"}},
      {"exclude again", true, "r1", false, 0, {"r1"}},
      {"include one never excluded", true, "r2", true, 0, {"r1"}},
      {"signed out", false, "r1", true, 0, {"r1"}},
      {"include", true, "r1", true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    account = c.signedIn ? std::optional<QString>("acc-1") : std::nullopt;
    saves = 0;
    await(facade->setFolderIncluded(c.root, c.include));
    EXPECT_EQ(saves, c.saves);
    // Signed in again before reading, so the signed-out case is also checked against the account's
    // own settings.
    account = QStringLiteral("acc-1");
    const BackupSettings now = await(readAccountBackupSettings(*store, [this] { return account; }));
    EXPECT_EQ(now.excludedFolders, c.excluded);
  }
}

}  // namespace
}  // namespace vellora::backup
