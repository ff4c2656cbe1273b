#pragma once

// Content that left this device, as the library scan recorded it in library_departure_model,
// sorted into what is gone for good and what may still be here under a file not hashed yet.

#include "app/core/value.h"
#include "app/database/catalog_records.h"
#include "app/database/library_index_database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::backup {

// Made per run, never stored. `undecided` is what the presence step keeps from declaring
// absent.
struct DepartureCheck {
  QSet<QString> gone;
  QSet<QString> undecided;

  auto fields() const { return std::tie(gone, undecided); }
  VELLORA_VALUE(DepartureCheck)
};

// What sorting the departures found: the check, and the content ids that came back unchanged
// (their rows are to be deleted).
struct DepartureSorting {
  DepartureCheck check;
  QStringList settled;
};

// Sorts every departure row against the fingerprints (asset id -> fingerprint) and the library
// items' sizes (item id -> bytes). Pure; any thread.
DepartureSorting sortDepartures(const std::vector<database::LibraryDepartureRow>& departures,
                                const QHash<QString, database::MediaFingerprint>& fingerprints,
                                const QHash<QString, qint64>& itemSizes);

// The departure table of the library index. The database must outlive it. The operations are
// virtual so a test can stand between them. UI thread only.
class DepartureStore {
 public:
  explicit DepartureStore(database::LibraryIndexDatabase& db) : db_(db) {}
  virtual ~DepartureStore() = default;
  DepartureStore(const DepartureStore&) = delete;
  DepartureStore& operator=(const DepartureStore&) = delete;

  // Every row.
  virtual QCoro::Task<std::vector<database::LibraryDepartureRow>> loadDepartures();
  // Deletes the rows of those content ids, 500 ids per statement, all or none. No ids:
  // nothing runs.
  virtual QCoro::Task<> deleteDepartures(QStringList contentIds);

 private:
  database::LibraryIndexDatabase& db_;
};

}  // namespace vellora::backup
