/*
 * Loads and saves the catalog state as one table row, with its lists of entries and trash requests
 * held as JSON text. Loading rebuilds each list on its own, so one damaged column costs its own
 * list and leaves the other fields intact. The batch id decides whether a batch is in flight: its
 * entries are read and written only along with it.
 */
#include "app/backup/catalog/catalog_state.h"

#include "app/database/json_reader.h"
#include "app/database/tables/catalog_tables.h"

namespace vellora::backup {
namespace {

// A damaged column reads as no entries rather than failing every later load.
std::vector<database::CatalogEntry> catalogStateEntriesOf(const QString& json) {
  // Only a format error is turned into an empty list; other exceptions pass on to the caller.
  try {
    return database::decodeCatalogEntries(json);
  } catch (const database::JsonFormatException&) {
    return {};
  }
}

std::vector<TrashRequest> catalogStateTrashOf(const std::optional<QString>& json) {
  try {
    return database::decodePendingTrashJson(json);
  } catch (const database::JsonFormatException&) {
    return {};
  }
}

}  // namespace

CatalogState loadCatalogState(database::Session& session) {
  const auto rows = session.selectRows<database::CatalogStateModelData>(
      "SELECT * FROM catalog_state_model WHERE id = 1");
  if (rows.empty()) return {};
  const database::CatalogStateModelData& row = rows.front();
  CatalogState state;
  state.owner = row.ownerUserId;
  state.generation = row.generation;
  state.baseVersion = row.baseVersion;
  state.baseId = row.baseId;
  state.appliedSeq = row.appliedSeq;
  state.pendingChanges = catalogStateEntriesOf(row.pendingChangesJson);
  state.pendingBatchId = row.pendingBatchId;
  if (row.pendingBatchId) {
    // An id stored without its entries loads as a batch in flight with an empty list.
    state.pendingBatch = catalogStateEntriesOf(row.pendingBatchJson.value_or("[]"));
  }
  state.pendingTrash = catalogStateTrashOf(row.pendingTrashJson);
  return state;
}

void saveCatalogState(database::Session& session, const CatalogState& state, qint64 nowMs) {
  database::CatalogStateModelCompanion row;
  // The fixed id makes the upsert replace the same row each time, which is the one
  // loadCatalogState selects.
  row.id = 1;
  row.ownerUserId = state.owner;
  row.generation = state.generation;
  row.baseVersion = state.baseVersion;
  row.baseId = state.baseId;
  row.appliedSeq = state.appliedSeq;
  row.pendingChangesJson = database::encodeCatalogEntries(state.pendingChanges);
  row.pendingBatchId = state.pendingBatchId;
  // Without an id the column is set to null, so entries left in pendingBatch are not stored.
  row.pendingBatchJson =
      state.pendingBatchId
          ? std::optional<QString>(database::encodeCatalogEntries(state.pendingBatch))
          : std::nullopt;
  row.pendingTrashJson = database::encodePendingTrashJson(state.pendingTrash);
  row.updatedAt = nowMs;
  session.upsert(row);
}

}  // namespace vellora::backup
