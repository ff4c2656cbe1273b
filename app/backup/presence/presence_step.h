#pragma once

// The marks step of every backup cycle: brings this device's presence marks in the cloud
// catalog in line with the library, withdraws devices that left the account, sends the
// presence trash, and clears the departure rows it has handed on. The engine's cycle runs it
// after its batches; the coordinator hands it the device-id provider and the account's device
// ids; the app's start-up hands it the departure table and the item sizes. Collaborators are
// borrowed and must outlive the step and any run of it. UI thread only.

#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/presence/backup_devices.h"
#include "app/backup/presence/departure_check.h"
#include "app/backup/presence/item_sizes.h"
#include "app/core/clock.h"
#include "app/database/catalog_store.h"
#include "app/library/library_index.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::backup {

// The content ids of the listed items that have a fingerprint. Any thread.
QSet<QString> localContentIdsOf(const library::IndexItemList& items,
                                const QHash<QString, database::MediaFingerprint>& fingerprints);

class PresenceReconciliationStep {
 public:
  // `library` answers the published library index as it is now.
  PresenceReconciliationStep(database::CatalogStore& store, CatalogChangeUploader& uploader,
                             MediaApi& api, std::function<library::LibraryIndexState()> library,
                             const core::Clock& clock)
      : store_(store),
        uploader_(uploader),
        api_(api),
        library_(std::move(library)),
        clock_(clock) {}
  PresenceReconciliationStep(const PresenceReconciliationStep&) = delete;
  PresenceReconciliationStep& operator=(const PresenceReconciliationStep&) = delete;

  // The ids of the account's devices of this app; none while unknown.
  const std::optional<QSet<QString>>& deviceIds() const { return deviceIds_; }
  void setDeviceIds(std::optional<QSet<QString>> ids) { deviceIds_ = std::move(ids); }
  void setDeviceIdProvider(DeviceIdProvider provider) { deviceIdProvider_ = std::move(provider); }
  // Without them no departure is decided: absence may then be declared for any content.
  void setDepartureSource(DepartureStore* departures, ItemSizeSource* sizes) {
    departures_ = departures;
    sizes_ = sizes;
  }

  // One run of the step. Database and uploader failures reach the caller; no departure row
  // is deleted before its withdrawal was handed to the uploader.
  QCoro::Task<> reconcilePresence();
  // Sorts the departure rows and deletes those of content that came back unchanged. Needs
  // the departure source.
  QCoro::Task<DepartureCheck> checkDepartures();

 private:
  // With the fingerprints when the caller has read them already.
  QCoro::Task<DepartureCheck> checkDeparturesWith(
      std::optional<QHash<QString, database::MediaFingerprint>> known);

  database::CatalogStore& store_;
  CatalogChangeUploader& uploader_;
  MediaApi& api_;
  std::function<library::LibraryIndexState()> library_;
  const core::Clock& clock_;
  std::optional<QSet<QString>> deviceIds_;
  DeviceIdProvider deviceIdProvider_;
  DepartureStore* departures_ = nullptr;
  ItemSizeSource* sizes_ = nullptr;
};

}  // namespace vellora::backup
