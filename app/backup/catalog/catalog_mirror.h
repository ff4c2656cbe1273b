#pragma once

// The local mirror of the cloud catalog (cloud_media_model, cloud_mark_model,
// cloud_album_model) read back into a snapshot, and cleared with the stored state.

#include "app/backup/catalog/catalog_snapshot.h"
#include "app/database/catalog_database.h"
#include "app/database/session.h"

#include <qcoro/qcorotask.h>

namespace vellora::backup {

// Every mirrored row; the snapshot starts with no unknown entities. Runs on the SQL worker.
CatalogSnapshot loadCatalogSnapshot(database::Session& session);
QCoro::Task<CatalogSnapshot> loadCatalogSnapshot(database::CatalogDatabase& db);

// Deletes every row of the three mirror tables and catalog_state_model, in one transaction.
void clearCloudCatalog(database::Session& session);
QCoro::Task<> clearCloudCatalog(database::CatalogDatabase& db);

}  // namespace vellora::backup
