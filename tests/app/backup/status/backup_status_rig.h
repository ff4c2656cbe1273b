/*
 * Wires a hub and a facade to plain members that a test sets by hand. The sources read those
 * members through lambdas at the moment of each computation, while the engine and user notifiers
 * also announce their changes to the hub. A typical test signs in, turns backup on, changes a
 * value or a queue row, then calls settle() and moves the timers so that throttled work can run.
 * Settings and queue rows go through the real stores.
 */
#pragma once

// The status hub over a real catalog file and a real preferences file, with the engine, the
// uploader's account, head and snapshot, and the session as test-driven values. Time moves
// only when a test moves it.

#include "app/backup/queue/backup_queue.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/core/value_notifier.h"
#include "app/database/catalog_database.h"
#include "app/database/catalog_store.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vellora::testing {

// The lambdas capture `this`, so a rig has to stay at the address where it was built.
struct BackupStatusRig {
  BackupStatusRig() {
    backup::BackupStatusSources sources;
    sources.engineState = [this] { return engine.value(); };
    sources.engineStates = engine.changes();
    sources.boundAccount = [this] { return bound; };
    sources.lastHead = [this] { return head; };
    sources.snapshot = [this] { return snapshot; };
    sources.snapshots = snapshots.stream();
    sources.hasSession = [this] { return user.value().has_value(); };
    sources.sessionUsers = user.changes();
    hub = std::make_unique<backup::BackupStatusHub>(sources, settings, store, timers);
    backup::BackupFacadeServices services;
    services.hub = hub.get();
    services.settings = &settings;
    services.counter = &counter;
    services.timers = &timers;
    services.hasSession = [this] { return user.value().has_value(); };
    services.sessionUsers = user.changes();
    // Built after the hub, because the services hold a raw pointer to it.
    facade = std::make_unique<backup::BackupFacade>(services);
  }

  // Signed in as "acc-1" with a catalog head of the given storage.
  void signIn(qint64 quota = 1'000'000'000, qint64 used = 0) {
    // The account and the head are set before the user, because user.set() notifies listeners and
    // they should find both in place.
    bound = QStringLiteral("acc-1");
    backup::CatalogHead h;
    h.usage.quotaBytes = quota;
    h.usage.usedBytes = used;
    head = h;
    user.set(cloud::AccountUser{QStringLiteral("acc-1"), {}, {}});
  }
  void turnOn() {
    backup::BackupSettings on;
    on.enabled = true;
    await(settings.save(on, QStringLiteral("acc-1")));
  }
  void queue(const QString& id, database::BackupItemState state, qint64 bytes,
             qint64 bytesSent = 0) {
    backup::BackupQueueItem item;
    item.assetId = id;
    item.state = state;
    item.bytes = bytes;
    item.bytesSent = bytesSent;
    // Waits for the write, so the row is in the catalog when queue() returns.
    await(backup::saveQueueItem(store, item));
  }
  // Lets queued continuations (worker answers) run.
  void settle() {
    // One answer can post the next, so a single pass may not be enough. Five passes of up to 20 ms
    // each bound the wait at about 100 ms; this is not a wait until everything is idle.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  database::testing::TempDataHome home;
  // Comes before db and file, which both take their paths from it.
  QTemporaryDir dir;
  database::CatalogDatabase db{database::testing::deviceCatalogConnection(dir.path())};
  database::CatalogStore store{db};
  std::shared_ptr<shell::PreferencesFile> file =
      std::make_shared<shell::PreferencesFile>(dir.filePath("preferences.json"));
  shell::PreferenceStore preferences{file};
  // A fixed start keeps results independent of the machine's time. The timers and the settings
  // store share this clock.
  core::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
  kit::ManualTimerScheduler timers{clock};
  backup::BackupSettingsStore settings{preferences, clock};
  backup::UploadByteCounter counter;
  core::ValueNotifier<backup::BackupEngineState> engine;
  // The account, head and snapshot are plain values: changing one announces nothing and shows only
  // at the next computation.
  std::optional<QString> bound;
  std::optional<backup::CatalogHead> head;
  backup::CatalogSnapshot snapshot;
  core::Publisher<backup::CatalogSnapshot> snapshots;
  core::ValueNotifier<std::optional<cloud::AccountUser>> user;
  std::unique_ptr<backup::BackupStatusHub> hub;
  // Declared last and so destroyed first, before the hub it points to and the values both of them
  // read.
  std::unique_ptr<backup::BackupFacade> facade;
};

}  // namespace vellora::testing
