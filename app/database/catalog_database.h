#pragma once

#include "app/database/sql_database.h"
#include "app/database/tables/catalog_tables.h"

#include <vector>

namespace vellora::database {

// The catalog: albums, album items, favourites, hidden items, media fingerprints, the
// backup queue, the cloud mirror and the catalog state. File "vellora.sqlite" in
// catalogDatabaseFolder(), schema version 4. The file also holds the sync engine's own
// tables, which that engine creates.
//
// Its SQL worker is shared by every CatalogDatabase of the process: the first one starts it
// and registers it in the WorkerRegistry under catalogWorkerServiceName(); later ones
// connect to it (waiting at most 1 s, then probing its control port for 0.5 s before taking
// it for dead and replacing it). Writes of any client reach the watched queries of all.
//
// Built once by the app and kept for its life; nothing closes it. Call it from the app's
// event loop.
class CatalogDatabase final : public SqlDatabase {
 public:
  static constexpr int kSchemaVersion = 4;

  explicit CatalogDatabase(DatabaseConnection connection);
  // Builds it with openCatalogConnection().
  CatalogDatabase();

  TableHandle albumModel() const { return handle(AlbumModelData::table()); }
  TableHandle albumItemModel() const { return handle(AlbumItemModelData::table()); }
  TableHandle favoriteModel() const { return handle(FavoriteModelData::table()); }
  TableHandle hiddenModel() const { return handle(HiddenModelData::table()); }
  TableHandle mediaFingerprintModel() const { return handle(MediaFingerprintModelData::table()); }
  TableHandle backupQueueModel() const { return handle(BackupQueueModelData::table()); }
  TableHandle cloudMediaModel() const { return handle(CloudMediaModelData::table()); }
  TableHandle cloudMarkModel() const { return handle(CloudMarkModelData::table()); }
  TableHandle catalogStateModel() const { return handle(CatalogStateModelData::table()); }
  TableHandle cloudAlbumModel() const { return handle(CloudAlbumModelData::table()); }

 private:
  TableHandle handle(const TableInfo& table) const { return TableHandle(table, identity()); }
};

// The registry name of the catalog's worker ("vellora-sql/vellora"); its control port is
// that name followed by "/control".
QString catalogWorkerServiceName();

// The database named "vellora", served by the process's shared catalog worker.
DatabaseConnection openCatalogConnection();

// The ten tables, then the index album_item_media_id, in creation order.
const std::vector<SchemaEntity>& catalogEntities();

// Brings a catalog file from version 1, 2 or 3 to 4, one block per version passed.
// Harmless when run again.
void upgradeCatalogDatabase(SchemaEditor& editor, int from);

}  // namespace vellora::database
