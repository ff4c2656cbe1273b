#pragma once

#include "app/database/sql_database.h"
#include "app/database/tables/library_index_tables.h"

#include <vector>

namespace vellora::database {

// The library index: folder roots, the media items found under them and the content that
// left the library. File "library.sqlite" in libraryDatabaseFolder(), schema version 2, on
// a SQL worker of its own (not shared).
//
// Built once by the app and kept for its life; nothing closes it. Call it from the app's
// event loop. Its tables: library_folder_model, library_item_model, library_departure_model.
class LibraryIndexDatabase final : public SqlDatabase {
 public:
  static constexpr int kSchemaVersion = 2;

  explicit LibraryIndexDatabase(DatabaseConnection connection);
  // Builds it with openLibraryIndexConnection().
  LibraryIndexDatabase();

  TableHandle libraryFolderModel() const {
    return TableHandle(LibraryFolderRow::table(), identity());
  }
  TableHandle libraryItemModel() const { return TableHandle(LibraryItemRow::table(), identity()); }
  TableHandle libraryDepartureModel() const {
    return TableHandle(LibraryDepartureRow::table(), identity());
  }
};

// The database named "library": its worker is private to the one database object.
DatabaseConnection openLibraryIndexConnection();

// The three tables, then the four indexes, in creation order.
const std::vector<SchemaEntity>& libraryIndexEntities();

// From version 1: adds library_departure_model. Harmless when run again.
void upgradeLibraryIndexDatabase(SchemaEditor& editor, int from);

}  // namespace vellora::database
