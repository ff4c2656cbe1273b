/*
 * Describes the library index to the generic database layer: its tables and indexes, its upgrade
 * step and the spec its file is opened from. The spec carries both ways to the current schema, the
 * entity list for a new file and the upgrade function for one with an older version. A schema
 * change therefore has to reach both, along with kSchemaVersion.
 */
#include "app/database/library_index_database.h"

#include "app/database/storage_folders.h"

namespace vellora::database {

const std::vector<SchemaEntity>& libraryIndexEntities() {
  // An entry with a null table is an index. The list is run front to back, so a table has to stand
  // before the indexes on it.
  static const std::vector<SchemaEntity> entities = {
      {&LibraryFolderRow::table(), {}},
      {&LibraryItemRow::table(), {}},
      {&LibraryDepartureRow::table(), {}},
      {nullptr,
       {QStringLiteral("library_item_folder_rel"),
        QStringLiteral("CREATE UNIQUE INDEX library_item_folder_rel ON library_item_model "
                       "(folder_id, rel_path)")}},
      {nullptr,
       {QStringLiteral("library_item_taken_at"),
        QStringLiteral("CREATE INDEX library_item_taken_at ON library_item_model (taken_at)")}},
      {nullptr,
       {QStringLiteral("library_item_missing_since"),
        QStringLiteral(
            "CREATE INDEX library_item_missing_since ON library_item_model (missing_since)")}},
      {nullptr,
       {QStringLiteral("library_item_probe_state"),
        QStringLiteral(
            "CREATE INDEX library_item_probe_state ON library_item_model (probe_state)")}},
  };
  return entities;
}

void upgradeLibraryIndexDatabase(SchemaEditor& editor, int from) {
  // Only a file stored as version 1 gets here without the table; a new file, version 0, is built
  // from the entity list.
  if (from < 2) editor.createTable(LibraryDepartureRow::table());
}

DatabaseConnection openLibraryIndexConnection() {
  auto spec = std::make_shared<DatabaseSpec>();
  spec->name = QStringLiteral("library");
  spec->schemaVersion = LibraryIndexDatabase::kSchemaVersion;
  spec->folder = libraryDatabaseFolder;
  spec->entities = libraryIndexEntities();
  spec->upgrade = upgradeLibraryIndexDatabase;
  return DatabaseConnection{std::move(spec), /*shared=*/false, {}};
}

LibraryIndexDatabase::LibraryIndexDatabase(DatabaseConnection connection)
    : SqlDatabase(std::move(connection)) {}

LibraryIndexDatabase::LibraryIndexDatabase() : LibraryIndexDatabase(openLibraryIndexConnection()) {}

}  // namespace vellora::database
