#pragma once

// Where one item of the timeline lives, for the inspector: on this computer, in the cloud or
// both, since when the cloud holds it, which other computer sent an item that only the cloud
// holds, and, for a local item the cloud does not hold, its backup queue record and whether
// backup is on. The account's device names are kept 10 minutes after each fetch; a failure
// to fetch them only leaves the name out.
//
// One for the app's life; the sources, the store, the settings store and the clock must
// outlive it. UI thread only.

#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/queue/backup_queue_item.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/cloud/account/account_device.h"
#include "app/core/clock.h"
#include "app/database/catalog_store.h"
#include "app/views/inspector/inspector_cloud.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::backup {

// What the resolver reads of the catalog change uploader and the account.
struct CloudPresenceSources {
  std::function<CatalogSnapshot()> snapshot;             // the uploader's current snapshot
  std::function<std::optional<QString>()> boundAccount;  // the account it is bound to
  std::function<QCoro::Task<QString>()> currentDeviceId;
  std::function<QCoro::Task<QList<cloud::AccountDevice>>()> fetchDevices;
};

class CloudPresenceResolver final : public views::CloudPresenceSource {
 public:
  static constexpr qint64 kDeviceNamesLifetimeMs = 10 * 60 * 1000;

  CloudPresenceResolver(CloudPresenceSources sources, database::CatalogStore& store,
                        BackupSettingsStore& settings, const core::Clock& clock);
  CloudPresenceResolver(const CloudPresenceResolver&) = delete;
  CloudPresenceResolver& operator=(const CloudPresenceResolver&) = delete;

  // Throws only while reading the queue record or the settings of a local item.
  QCoro::Task<views::MediaCloudState> resolveCloudPresence(library::MediaEntry item) override;

 private:
  // The name of the first holder the device list names; none on any failure.
  QCoro::Task<std::optional<QString>> otherDeviceName(database::PresenceMap presence);
  QCoro::Task<QHash<QString, QString>> deviceNames();

  CloudPresenceSources sources_;
  database::CatalogStore& store_;
  BackupSettingsStore& settings_;
  const core::Clock& clock_;
  QHash<QString, QString> names_;
  std::optional<qint64> namesFetchedAt_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The queue record of one library item, or none.
QCoro::Task<std::optional<BackupQueueItem>> loadQueueItem(database::CatalogStore& store,
                                                          QString assetId);

}  // namespace vellora::backup
