/*
 * Describes the catalog to the SQL layer: its tables, its upgrade steps and the worker that serves
 * it. The default constructor goes through openCatalogConnection, which packs the entity list, the
 * upgrade function and the schema version into one spec and pairs it with the worker's name. The
 * entity list and the upgrade steps must stay in agreement: a table added to the list also needs a
 * step for existing files and a higher kSchemaVersion.
 */
#include "app/database/catalog_database.h"

#include "app/database/storage_folders.h"

namespace vellora::database {

QString catalogWorkerServiceName() {
  return QStringLiteral("vellora-sql/vellora");
}

const std::vector<SchemaEntity>& catalogEntities() {
  // Built on the first call and shared afterwards; the connection's spec takes a copy. The index
  // entry has a null table and carries its own SQL, and it must follow album_item_model, the table
  // it indexes.
  static const std::vector<SchemaEntity> entities = {
      {&AlbumModelData::table(), {}},
      {&AlbumItemModelData::table(), {}},
      {&FavoriteModelData::table(), {}},
      {&HiddenModelData::table(), {}},
      {&MediaFingerprintModelData::table(), {}},
      {&BackupQueueModelData::table(), {}},
      {&CloudMediaModelData::table(), {}},
      {&CloudMarkModelData::table(), {}},
      {&CatalogStateModelData::table(), {}},
      {&CloudAlbumModelData::table(), {}},
      {nullptr,
       {QStringLiteral("album_item_media_id"),
        QStringLiteral("CREATE INDEX album_item_media_id ON album_item_model (media_id)")}},
  };
  return entities;
}

void upgradeCatalogDatabase(SchemaEditor& editor, int from) {
  // The blocks are not exclusive: a file at version 1 runs all three in turn, one at version 3
  // only the last.
  if (from < 2) {
    editor.createTable(MediaFingerprintModelData::table());
    editor.createTable(BackupQueueModelData::table());
    editor.createTable(CloudMediaModelData::table());
    editor.createTable(CloudMarkModelData::table());
    editor.createTable(CatalogStateModelData::table());
    addColumnIfMissing(editor, HiddenModelData::table(), QStringLiteral("content_id"));
    addColumnIfMissing(editor, FavoriteModelData::table(), QStringLiteral("content_id"));
    addColumnIfMissing(editor, AlbumItemModelData::table(), QStringLiteral("content_id"));
    addColumnIfMissing(editor, AlbumModelData::table(), QStringLiteral("uid"));
  }
  // The UPDATE at the end needs the content_id column that the block above adds. substr counts
  // from 1, so "c:abc" yields "abc"; rows that already have a content id are left alone.
  if (from < 3) {
    editor.createTable(CloudAlbumModelData::table());
    addColumnIfMissing(editor, AlbumModelData::table(), QStringLiteral("hlc"));
    addColumnIfMissing(editor, AlbumModelData::table(), QStringLiteral("from_account"));
    addColumnIfMissing(editor, AlbumItemModelData::table(), QStringLiteral("from_account"));
    addColumnIfMissing(editor, FavoriteModelData::table(), QStringLiteral("from_account"));
    // Album items keyed by a cloud key ("c:" and a content id) get that content id.
    editor.execute(
        "UPDATE album_item_model SET content_id = substr(media_id, 3) WHERE media_id LIKE 'c:%' "
        "AND content_id IS NULL");
  }
  if (from < 4) {
    // A file coming from version 1 got this table in the first block from the same definition, so
    // the column can already be there; hence the check.
    addColumnIfMissing(editor, CatalogStateModelData::table(),
                       QStringLiteral("pending_trash_json"));
  }
}

DatabaseConnection openCatalogConnection() {
  auto spec = std::make_shared<DatabaseSpec>();
  spec->name = QStringLiteral("vellora");
  spec->schemaVersion = CatalogDatabase::kSchemaVersion;
  spec->folder = catalogDatabaseFolder;
  spec->entities = catalogEntities();
  spec->upgrade = upgradeCatalogDatabase;
  return DatabaseConnection{std::move(spec), /*shared=*/true, catalogWorkerServiceName()};
}

CatalogDatabase::CatalogDatabase(DatabaseConnection connection)
    : SqlDatabase(std::move(connection)) {}

CatalogDatabase::CatalogDatabase() : CatalogDatabase(openCatalogConnection()) {}

}  // namespace vellora::database
