#pragma once

// Where this device stands in the account's catalog log, and the entries it has not handed to
// the cloud yet; kept in the one row (id 1) of catalog_state_model. Immutable value.

#include "app/core/value.h"
#include "app/database/catalog_json.h"
#include "app/database/catalog_records.h"
#include "app/database/session.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellora::backup {

using database::TrashRequest;

struct CatalogState {
  QString owner;          // the account the stored catalog belongs to
  qint64 generation = 0;  // 0: unknown
  qint64 baseVersion = 0;
  QString baseId;
  qint64 appliedSeq = 0;
  std::vector<database::CatalogEntry> pendingChanges;  // not yet given to a change batch
  std::optional<QString> pendingBatchId;               // the change batch in flight
  std::vector<database::CatalogEntry> pendingBatch;    // its entries
  std::vector<TrashRequest> pendingTrash;              // oldest first

  static CatalogState emptyFor(const QString& owner) {
    CatalogState state;
    state.owner = owner;
    return state;
  }

  auto fields() const {
    return std::tie(owner, generation, baseVersion, baseId, appliedSeq, pendingChanges,
                    pendingBatchId, pendingBatch, pendingTrash);
  }
  VELLORA_VALUE(CatalogState)
};

// The stored state; the empty state when there is no row. Runs on the SQL worker.
CatalogState loadCatalogState(database::Session& session);
// Upserts row 1, dated `nowMs`. Runs on the SQL worker.
void saveCatalogState(database::Session& session, const CatalogState& state, qint64 nowMs);

}  // namespace vellora::backup
