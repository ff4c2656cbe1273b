#pragma once

// One computer of an account as hidden marks and presence see it: its catalog file in a folder
// of its own, the media client with its own sync clock and device id, the change uploader, the
// hidden-mark sync and the views' hidden keys over the catalog's hidden table. Without a
// server it still binds (binding reads only its own file) and applies entries locally.

#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/presence/hidden_mark_sync.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/mark_keys.h"
#include "tests/app/backup/media_session_fixture.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <QRandomGenerator>

namespace vellora::testing {

inline QString contentIdOfNumber(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QChar(u'0'));
}
inline QString itemKeyOf(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 16, QChar(u'0'));
}

struct PresenceDevice {
  PresenceDevice(const QString& folder, cloud::SyncHttpClient& http,
                 backup::ObjectTransferClient& transfers, kit::ManualTimerScheduler& timers,
                 core::ManualClock& wall, const QString& deviceId)
      : hlc(wall),
        db(database::testing::deviceCatalogConnection(folder)),
        api(http, access, hlc, wall, deltas),
        uploader(api, db, transfers, timers, random),
        hidden(store, uploader, api, wall) {
    access.device = deviceId;
  }

  // Signs the device in and binds the uploader and the hidden-mark sync.
  void bind(const QString& account, const QString& token = {}) {
    access.account = account;
    access.token = token;
    await(uploader.bind(account));
    await(hidden.bind(account));
  }
  void fingerprint(const QString& assetId, const QString& contentId, qint64 size = 1000) {
    database::MediaFingerprint print;
    print.assetId = assetId;
    print.contentId = contentId;
    print.size = size;
    print.modifiedAt = print.computedAt = 1'700'000'000'000;
    await(store.cloud.saveMediaFingerprint(print));
  }
  QSet<QString> hiddenKeys() { return await(store.hidden.hiddenKeys()); }
  // The hidden-mark sync listening to the views' hidden keys and the uploader's snapshots.
  void listen() {
    subscriptions = hidden.listen(keys.watchHiddenKeys(), uploader.snapshotStream());
  }

  FixtureMediaAccess access;
  sync::HybridLogicalClock hlc;
  backup::CatalogDeltaEncoder deltas;
  QRandomGenerator random{11};
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  backup::MediaApi api;
  backup::CatalogChangeUploader uploader;
  backup::HiddenMarkSync hidden;
  views::UnboundCloudCatalog noCloud;
  views::HiddenKeysSource keys{store, noCloud};
  std::vector<core::Subscription> subscriptions;
};

}  // namespace vellora::testing
