#pragma once

#include "app/core/clock.h"
#include "app/database/catalog_store.h"
#include "app/database/library_index_database.h"

#include <qcoro/qcorotask.h>
#include <QStringList>

namespace vellora::library {

// Notes for the backup side what a scan took away or changed: the content of departed and
// changed files (so a copy elsewhere can be matched later) and their fingerprints dropped so
// they are computed anew. Each step logs its own failure and never throws.
class DepartureRecorder {
 public:
  DepartureRecorder(database::LibraryIndexDatabase& db, database::CatalogStore& catalog,
                    const core::Clock& clock);
  DepartureRecorder(const DepartureRecorder&) = delete;
  DepartureRecorder& operator=(const DepartureRecorder&) = delete;

  QCoro::Task<> noteDepartures(QStringList itemIds);
  QCoro::Task<> dropFingerprints(QStringList itemIds);
  QCoro::Task<> noteChanges(QStringList itemIds);

 private:
  // The steps themselves; they throw, the public operations log.
  QCoro::Task<> recordDepartures(QStringList itemIds);
  QCoro::Task<> forgetFingerprints(QStringList itemIds);
  QCoro::Task<> recordChanges(QStringList itemIds);

  database::LibraryIndexDatabase& db_;
  database::CatalogStore& catalog_;
  const core::Clock& clock_;
};

}  // namespace vellora::library
