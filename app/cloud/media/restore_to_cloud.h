#pragma once

// Brings one item back to the cloud: out of the cloud trash while the catalog still knows it,
// else by queueing its finished or failed backup records for upload again. Holds its
// collaborators, which must outlive it. UI thread only.

#include "app/backup/catalog/cloud_trash_service.h"
#include "app/core/clock.h"
#include "app/database/catalog_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace vellora::cloud {

// What the re-queue asks of the backup coordinator: cycles, without options. The request
// returns at once; the cycles run on their own.
class BackupCycleRequests {
 public:
  virtual ~BackupCycleRequests() = default;
  virtual void runCycles() = 0;
};

class RestoreToCloud {
 public:
  RestoreToCloud(backup::CloudTrashService& service, database::CatalogStore& catalog,
                 const core::Clock& clock, BackupCycleRequests& cycles)
      : service_(service), catalog_(catalog), clock_(clock), cycles_(cycles) {}
  RestoreToCloud(const RestoreToCloud&) = delete;
  RestoreToCloud& operator=(const RestoreToCloud&) = delete;

  // True when the item is back in the cloud or queued for upload again. Failures pass up.
  QCoro::Task<bool> call(QString contentId);

 private:
  backup::CloudTrashService& service_;
  database::CatalogStore& catalog_;
  const core::Clock& clock_;
  BackupCycleRequests& cycles_;
};

}  // namespace vellora::cloud
