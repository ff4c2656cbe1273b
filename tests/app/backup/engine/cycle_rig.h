/*
 * Drives whole backup cycles with their inputs in the test's hands. SetUp wires the uploader, the
 * settings store and two callbacks into the engine; the callbacks read the library, mediaAccess,
 * listingLoaded and network at each call, so a test can change them between cycles. A test adds
 * files, binds the account, turns backup on, calls cycle() and reads the state, the queue or the
 * stored preferences. Settings, media client, logical clock, timers and engine share one clock, so
 * a single advance moves them together.
 */
#pragma once

// One signed-in device of the fake cloud with everything a backup cycle touches, all real:
// the catalog file, the change uploader, the preferences file behind the backup settings, the
// library's files under a temporary root, the engine on a manual clock and a network kind the
// test chooses.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/queue/backup_queue.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "tests/app/backup/engine/engine_test_support.h"
#include "tests/app/backup/storage_cloud_fixture.h"
#include "tests/app/database/db_test_support.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace vellora::testing {

inline const QString kCycleOpenRoute = "POST /v1/media/{app}/batches";
inline const QString kCycleHeadRoute = "GET /v1/media/{app}/head";

class CycleRigTest : public StorageCloudFixture {
 protected:
  void SetUp() override {
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    StorageCloudFixture::SetUp();
    if (HasFatalFailure()) return;
    preferences = std::make_unique<shell::PreferenceStore>(
        std::make_shared<shell::PreferencesFile>(prefsDir.filePath("preferences.json")));
    settings = std::make_unique<backup::BackupSettingsStore>(*preferences, now);
    media.emplace(*client, access, hlcClock, now, deltas);
    uploader.emplace(*media, db, *transfers, timers);
    engine.emplace(store, *media, hasher, *transfers, library, now,
                   backup::BackupPreparationSources{[this] { return uploader->snapshot(); }});
    backup::BackupCycleSources cycle;
    cycle.uploader = &*uploader;
    cycle.settings = settings.get();
    cycle.listing = [this] {
      std::vector<library::MediaEntry> items;
      for (const auto& [key, item] : library.items) items.push_back(item);
      return library::LibraryIndexState(library::IndexItemList(std::move(items)), mediaAccess,
                                        listingLoaded);
    };
    cycle.network = [this] { return network; };
    engine->setCycleSources(std::move(cycle));
    engine->setFitToQuota(true);
  }
  void TearDown() override {
    // Work may still be running when a test ends, so it is stopped and awaited before the engine
    // and the uploader it points to are destroyed. The engine is empty if SetUp returned early.
    if (engine) await(engine->stopAndWait());
    engine.reset();
    uploader.reset();
    StorageCloudFixture::TearDown();
  }

  // The uploader bound and the engine bound to the fixture's account.
  void bindAccount() {
    // Kept out of SetUp so that a test can run a cycle with no account. The uploader comes first,
    // as the engine prepares batches from its snapshot.
    await(uploader->bind(session.accountId));
    engine->bindAccount(session.accountId);
  }
  void setBackup(bool on) {
    // Starts from a default value, so saving also resets the other backup settings of the account.
    backup::BackupSettings value;
    value.enabled = on;
    await(settings->save(value, session.accountId));
  }
  // A library file with these bytes.
  QString addFile(int n, const QByteArray& bytes) {
    const QString name = QStringLiteral("item%1.jpg").arg(n);
    QFile file(QDir(files.path()).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // No queue record is written: turning library items into records is the cycle's own work here.
    return library.add(n, name);
  }
  void addFiles(int count) {
    // Files differ in length and fill: n = 1 gives 1001 times 'b', n = 2 gives 1002 times 'c'.
    // Equal contents would share one upload and blur the counts.
    for (int n = 1; n <= count; ++n) addFile(n, QByteArray(1000 + n, char('a' + n)));
  }
  std::vector<backup::BackupQueueItem> queue() { return await(backup::loadQueueItems(store)); }
  int cycle(bool force = false) { return await(engine->runCycle(force)); }
  const backup::BackupEngineState& state() const { return engine->state(); }
  // A key that is not set reads the same as one set to an empty string.
  QString stored(const QString& key) { return await(preferences->getString(key)).value_or(""); }

  QTemporaryDir cache;
  QTemporaryDir files;
  QTemporaryDir prefsDir;
  database::testing::TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  engine::ChannelRegistry registry;  // no hashing handler: local hashing
  backup::ContentHasher hasher{&registry};
  backup::CatalogDeltaEncoder deltas;
  core::ManualClock now{QDateTime::currentDateTimeUtc()};
  sync::HybridLogicalClock hlcClock{now};
  kit::ManualTimerScheduler timers{now};
  std::unique_ptr<shell::PreferenceStore> preferences;
  std::unique_ptr<backup::BackupSettingsStore> settings;
  std::optional<backup::MediaApi> media;
  std::optional<backup::CatalogChangeUploader> uploader;
  backup::testing::FakeBackupLibrary library{files.path()};
  std::optional<backup::BackupEngine> engine;
  backup::BackupNetwork network = backup::BackupNetwork::unmetered;
  library::MediaAccess mediaAccess = library::MediaAccess::authorized;
  bool listingLoaded = true;
};

}  // namespace vellora::testing
