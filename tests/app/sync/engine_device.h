#pragma once

// One computer of a sync test: its data folder (preferences, catalog file, session file), its
// signed-in session and its whole sync engine, with manual timers, talking to the fake cloud.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/session/file_session_vault.h"
#include "app/database/catalog_database.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/shell/synced_settings.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/cloud_peers.h"

#include <QDateTime>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <memory>

namespace vellora::testing {

struct EngineDevice {
  // In a folder of its own, or in `folder` (another run of the same computer). Only with
  // `realtime` does its socket trust the fake's certificate and connect, so that other
  // devices' pushes start cycles here by themselves.
  explicit EngineDevice(const CloudPeers& peers, QString folder = {}, bool realtime = false)
      : root(folder.isEmpty() ? dir.path() : folder),
        http(peers.api, QSslCertificate::fromPath(peers.caFile)),
        sockets(realtime ? QSslCertificate::fromPath(peers.caFile) : QList<QSslCertificate>{}) {}

  // A cycle still running would resume into a destroyed engine: let it end first.
  ~EngineDevice() {
    if (!engine) return;
    await(engine->quiesce());
    spin(20);
    await(engine->quiesce());
  }
  EngineDevice(const EngineDevice&) = delete;
  EngineDevice& operator=(const EngineDevice&) = delete;

  QTemporaryDir dir;
  QString root;
  cloud::SyncHttpClient http;
  cloud::AccountApi api{http};
  core::ManualClock clock{QDateTime::currentDateTime()};
  kit::ManualTimerScheduler timers{clock};
  cloud::FileSessionVault vault{root + "/session.json"};
  FakePhotoCache photos;
  cloud::SyncSocketConnector sockets;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  cloud::AccountService service{api, vault, photos, clock, identity, google, apple};
  cloud::AuthorizedCaller caller{http, service, sockets};
  database::CatalogDatabase db{database::testing::deviceCatalogConnection(root)};
  shell::PreferenceStore prefs{
      std::make_shared<shell::PreferencesFile>(root + "/preferences.json")};
  std::shared_ptr<sync::SettingsSyncAdapter> adapter =
      std::make_shared<sync::SettingsSyncAdapter>(prefs);
  shell::SyncedSettingsHook hook{*adapter};
  std::unique_ptr<sync::SyncEngine> engine;

  QString deviceId() { return await(vault.deviceId()); }

  void storeSession(const QString& accountId, const QString& accessToken,
                    const QString& refreshToken) {
    cloud::AuthSession session;
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    session.accessExpiresAtMs = clock.now().toMSecsSinceEpoch() + 600'000;
    session.user = {accountId, QStringLiteral("Ana"), QStringLiteral("ana@example.com")};
    session.provider = QStringLiteral("google");
    await(vault.writeSession(session));
  }
  // Restores the stored session (if any), starts the engine and waits for the start's cycle.
  void start() {
    await(service.restore());
    engine = std::make_unique<sync::SyncEngine>(sync::SyncEngineConfig{{adapter}}, db, service,
                                                caller, timers);
    await(engine->start());
    await(engine->quiesce());
  }
  void signIn(const QString& accountId, const QString& accessToken, const QString& refreshToken) {
    storeSession(accountId, accessToken, refreshToken);
    start();
  }
  // A setting changed in the app (recorded for sync).
  void write(const QString& key, const QString& value) {
    await(prefs.setString(key, value));
    await(hook.keyWritten(key));
  }
  std::optional<QString> pref(const QString& key) { return await(prefs.getString(key)); }
  std::optional<QString> meta(const QString& key) { return await(engine->store().getMeta(key)); }
  qint64 outboxCount() { return await(engine->store().outboxCount()); }
  void sync() { await(engine->requestSync()); }
};

}  // namespace vellora::testing
