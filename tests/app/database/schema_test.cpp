/*
 * Checks which tables, columns, indexes and version numbers the library index and catalog
 * databases leave on disk. Raw SQLite connections prepare or inspect the files, while the database
 * classes open the same files and create or upgrade them at the first query. The cases run from
 * new files through older versions, repeated upgrade blocks, a newer version and a zeroed one to a
 * failed upgrade and an unusable data folder. The expected schemas are literal text, so a change
 * to a table has to be made here too.
 */
#include "app/database/catalog_database.h"
#include "app/database/library_index_database.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vellora::database;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

// The schemas as the two databases must hold them, written out by hand.
const QStringList kLibrarySchema = {
    R"(CREATE TABLE library_folder_model (id TEXT NOT NULL, path TEXT NOT NULL, display_name TEXT NOT NULL, bookmark BLOB NULL, enabled INTEGER NOT NULL DEFAULT 1 CHECK ("enabled" IN (0, 1)), in_backup INTEGER NOT NULL DEFAULT 1 CHECK ("in_backup" IN (0, 1)), available INTEGER NOT NULL DEFAULT 1 CHECK ("available" IN (0, 1)), added_at INTEGER NOT NULL, last_scan_at INTEGER NULL, position INTEGER NOT NULL, PRIMARY KEY (id)))",
    R"(CREATE TABLE library_item_model (id TEXT NOT NULL, folder_id TEXT NOT NULL, rel_path TEXT NOT NULL, size INTEGER NOT NULL, modified_at INTEGER NOT NULL, taken_at INTEGER NOT NULL, tz_offset_min INTEGER NULL, width INTEGER NULL, height INTEGER NULL, orientation INTEGER NULL, duration_ms INTEGER NULL, mime TEXT NULL, kind TEXT NOT NULL, pair_rel_path TEXT NULL, probe_state TEXT NOT NULL, thumb_state TEXT NOT NULL, missing_since INTEGER NULL, first_seen_at INTEGER NOT NULL, PRIMARY KEY (id)))",
    R"(CREATE TABLE library_departure_model (content_id TEXT NOT NULL, size INTEGER NOT NULL, asset_id TEXT NULL, departed_at INTEGER NOT NULL, PRIMARY KEY (content_id)))",
    R"(CREATE UNIQUE INDEX library_item_folder_rel ON library_item_model (folder_id, rel_path))",
    R"(CREATE INDEX library_item_taken_at ON library_item_model (taken_at))",
    R"(CREATE INDEX library_item_missing_since ON library_item_model (missing_since))",
    R"(CREATE INDEX library_item_probe_state ON library_item_model (probe_state))",
};

// Compared as text with what sqlite_master stores, so spacing, quoting and column order count, not
// just meaning. The entries are in creation order, tables before the index. An upgraded file may
// have its columns in another order, which is why the upgrade test compares sorted names instead
// of these texts.
const QStringList
    kCatalogSchema =
        {
            R"(CREATE TABLE album_model (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, cover_media_id TEXT NULL, position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, uid TEXT NULL, hlc TEXT NULL, from_account INTEGER NOT NULL DEFAULT 0 CHECK ("from_account" IN (0, 1))))",
            R"(CREATE TABLE album_item_model (album_id INTEGER NOT NULL, media_id TEXT NOT NULL, added_at INTEGER NOT NULL, content_id TEXT NULL, from_account INTEGER NOT NULL DEFAULT 0 CHECK ("from_account" IN (0, 1)), PRIMARY KEY (album_id, media_id)))",
            R"(CREATE TABLE favorite_model (media_id TEXT NOT NULL, created_at INTEGER NOT NULL, content_id TEXT NULL, from_account INTEGER NOT NULL DEFAULT 0 CHECK ("from_account" IN (0, 1)), PRIMARY KEY (media_id)))",
            R"(CREATE TABLE hidden_model (media_id TEXT NOT NULL, created_at INTEGER NOT NULL, content_id TEXT NULL, PRIMARY KEY (media_id)))",
            R"(CREATE TABLE media_fingerprint_model (asset_id TEXT NOT NULL, modified_at INTEGER NOT NULL, size INTEGER NOT NULL, content_id TEXT NOT NULL, pair_content_id TEXT NULL, pair_size INTEGER NULL, computed_at INTEGER NOT NULL, PRIMARY KEY (asset_id)))",
            R"(CREATE TABLE backup_queue_model (asset_id TEXT NOT NULL, content_id TEXT NULL, kind TEXT NOT NULL, state TEXT NOT NULL, reason TEXT NULL, priority INTEGER NOT NULL, bytes INTEGER NOT NULL DEFAULT 0, bytes_sent INTEGER NOT NULL DEFAULT 0, batch_id TEXT NULL, upload_id TEXT NULL, part_size INTEGER NULL, parts_json TEXT NULL, uploaded_json TEXT NULL, attempts INTEGER NOT NULL DEFAULT 0, next_try_at INTEGER NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (asset_id)))",
            R"(CREATE TABLE cloud_media_model (content_id TEXT NOT NULL, kind TEXT NOT NULL, taken_at INTEGER NOT NULL, tz_offset_min INTEGER NULL, width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER NULL, mime TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, pair_size INTEGER NULL, thumb INTEGER NULL, screen INTEGER NULL, presence_json TEXT NOT NULL DEFAULT '{}', trashed_at INTEGER NULL, trashed_by TEXT NULL, enc TEXT NOT NULL DEFAULT 'none', hlc TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), PRIMARY KEY (content_id)))",
            R"(CREATE TABLE cloud_mark_model (entity TEXT NOT NULL, content_id TEXT NOT NULL, hlc TEXT NOT NULL, present INTEGER NOT NULL CHECK ("present" IN (0, 1)), PRIMARY KEY (entity, content_id)))",
            R"(CREATE TABLE catalog_state_model (id INTEGER NOT NULL, owner_user_id TEXT NOT NULL DEFAULT '', generation INTEGER NOT NULL DEFAULT 0, base_version INTEGER NOT NULL DEFAULT 0, base_id TEXT NOT NULL DEFAULT '', applied_seq INTEGER NOT NULL DEFAULT 0, pending_changes_json TEXT NOT NULL DEFAULT '[]', pending_batch_id TEXT NULL, pending_batch_json TEXT NULL, pending_trash_json TEXT NULL, updated_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id)))",
            R"(CREATE TABLE cloud_album_model (uid TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', cover_content_id TEXT NULL, position INTEGER NOT NULL DEFAULT 0, hlc TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), PRIMARY KEY (uid)))",
            R"(CREATE INDEX album_item_media_id ON album_item_model (media_id))",
};

// Rows without sql are the indexes SQLite makes itself for PRIMARY KEY and UNIQUE, and the name
// filter drops its own tables, such as the sqlite_sequence that AUTOINCREMENT brings. Ordering by
// rowid gives the order of creation in these files.
QStringList userSchema(RawSqlite& raw) {
  return raw.rows(
      "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY "
      "rowid");
}

// Opens (and migrates) by running one trivial query.
template <typename Db>
void touch(Db& db) {
  // What the query returns does not matter. A failure to open or migrate comes out of this await
  // as an exception, which the failure tests rely on.
  await(db.run([](Session& s) { return s.selectValue("SELECT 1")->toInteger(); }));
}

// Catalog files as older builds left them.
const char* kCatalogV1 = R"(
  CREATE TABLE album_model (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, cover_media_id TEXT NULL, position INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
  CREATE TABLE album_item_model (album_id INTEGER NOT NULL, media_id TEXT NOT NULL, added_at INTEGER NOT NULL, PRIMARY KEY (album_id, media_id));
  CREATE TABLE favorite_model (media_id TEXT NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (media_id));
  CREATE TABLE hidden_model (media_id TEXT NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (media_id));
  CREATE INDEX album_item_media_id ON album_item_model (media_id);
  INSERT INTO album_model VALUES (1, 'Trip', 'trip', NULL, 0, 100, 100);
  INSERT INTO album_item_model VALUES (1, 'c:aaa', 100), (1, 'f:0001', 100);
  INSERT INTO favorite_model VALUES ('f:0001', 100);
  PRAGMA user_version = 1;
)";

// Version 2 added the backup and cloud tables (without pending_trash_json), the link
// tables' content_id and the album uid.
const char* kCatalogV2Additions = R"(
  ALTER TABLE hidden_model ADD COLUMN content_id TEXT NULL;
  ALTER TABLE favorite_model ADD COLUMN content_id TEXT NULL;
  ALTER TABLE album_item_model ADD COLUMN content_id TEXT NULL;
  ALTER TABLE album_model ADD COLUMN uid TEXT NULL;
  CREATE TABLE media_fingerprint_model (asset_id TEXT NOT NULL, modified_at INTEGER NOT NULL, size INTEGER NOT NULL, content_id TEXT NOT NULL, pair_content_id TEXT NULL, pair_size INTEGER NULL, computed_at INTEGER NOT NULL, PRIMARY KEY (asset_id));
  CREATE TABLE backup_queue_model (asset_id TEXT NOT NULL, content_id TEXT NULL, kind TEXT NOT NULL, state TEXT NOT NULL, reason TEXT NULL, priority INTEGER NOT NULL, bytes INTEGER NOT NULL DEFAULT 0, bytes_sent INTEGER NOT NULL DEFAULT 0, batch_id TEXT NULL, upload_id TEXT NULL, part_size INTEGER NULL, parts_json TEXT NULL, uploaded_json TEXT NULL, attempts INTEGER NOT NULL DEFAULT 0, next_try_at INTEGER NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (asset_id));
  CREATE TABLE cloud_media_model (content_id TEXT NOT NULL, kind TEXT NOT NULL, taken_at INTEGER NOT NULL, tz_offset_min INTEGER NULL, width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER NULL, mime TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL, pair_size INTEGER NULL, thumb INTEGER NULL, screen INTEGER NULL, presence_json TEXT NOT NULL DEFAULT '{}', trashed_at INTEGER NULL, trashed_by TEXT NULL, enc TEXT NOT NULL DEFAULT 'none', hlc TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), PRIMARY KEY (content_id));
  CREATE TABLE cloud_mark_model (entity TEXT NOT NULL, content_id TEXT NOT NULL, hlc TEXT NOT NULL, present INTEGER NOT NULL CHECK ("present" IN (0, 1)), PRIMARY KEY (entity, content_id));
  CREATE TABLE catalog_state_model (id INTEGER NOT NULL, owner_user_id TEXT NOT NULL DEFAULT '', generation INTEGER NOT NULL DEFAULT 0, base_version INTEGER NOT NULL DEFAULT 0, base_id TEXT NOT NULL DEFAULT '', applied_seq INTEGER NOT NULL DEFAULT 0, pending_changes_json TEXT NOT NULL DEFAULT '[]', pending_batch_id TEXT NULL, pending_batch_json TEXT NULL, updated_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id));
  INSERT INTO album_item_model VALUES (1, 'c:bbb', 100, NULL), (1, 'c:ccc', 100, 'kept');
  PRAGMA user_version = 2;
)";

// Version 3 added the cloud albums, the album hlc and the from_account flags. The insert names its
// columns because the table has grown by now; the content_id of c:ddd stays NULL, which lets the
// test see whether a backfill ran.
const char* kCatalogV3Additions = R"(
  CREATE TABLE cloud_album_model (uid TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', cover_content_id TEXT NULL, position INTEGER NOT NULL DEFAULT 0, hlc TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0 CHECK ("deleted" IN (0, 1)), PRIMARY KEY (uid));
  ALTER TABLE album_model ADD COLUMN hlc TEXT NULL;
  ALTER TABLE album_model ADD COLUMN from_account INTEGER NOT NULL DEFAULT 0 CHECK ("from_account" IN (0, 1));
  ALTER TABLE album_item_model ADD COLUMN from_account INTEGER NOT NULL DEFAULT 0 CHECK ("from_account" IN (0, 1));
  ALTER TABLE favorite_model ADD COLUMN from_account INTEGER NOT NULL DEFAULT 0 CHECK ("from_account" IN (0, 1));
  INSERT INTO album_item_model (album_id, media_id, added_at) VALUES (1, 'c:ddd', 100);
  PRAGMA user_version = 3;
)";

QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// Takes the names from the table description the program itself uses, so the upgrade test follows
// a new column without being edited.
QStringList currentColumns(const TableInfo& table) {
  QStringList names;
  for (const ColumnInfo& c : table.columns) names << c.name;
  return names;
}

class SchemaTest : public ::testing::Test {
 protected:
  TempDataHome home;
};

TEST_F(SchemaTest, NewFilesHoldEveryEntityInOrderAtTheirVersions) {
  {
    // The block destroys both database objects before raw connections read the files.
    LibraryIndexDatabase library;
    CatalogDatabase catalog;
    touch(library);
    touch(catalog);
  }
  // Both files lie in the app-data folder of this XDG_DATA_HOME.
  ASSERT_TRUE(QFile::exists(home.appData() + "/library.sqlite"));
  ASSERT_TRUE(QFile::exists(home.appData() + "/vellora.sqlite"));
  // Guards the setup itself: were the temporary home not in effect, these tests would write to the
  // user's real data.
  ASSERT_TRUE(home.appData().startsWith(home.path()));

  RawSqlite library(home.appData() + "/library.sqlite");
  EXPECT_EQ(library.one("PRAGMA user_version"), "2");
  EXPECT_EQ(userSchema(library), kLibrarySchema);

  RawSqlite catalog(home.appData() + "/vellora.sqlite");
  EXPECT_EQ(catalog.one("PRAGMA user_version"), "4");
  EXPECT_EQ(userSchema(catalog), kCatalogSchema);
}

// One starting point for an upgrade, together with the album items it must end with.
struct CatalogUpgradeCase {
  const char* name;
  // The version the file starts at; it decides how many of the old-schema scripts are run on it.
  int version;
  QStringList albumItems;  // media_id|content_id after the upgrade, in rowid order
};

// GoogleTest finds this overload by argument type and uses it in failure messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const CatalogUpgradeCase& c, std::ostream* os) {
  *os << c.name;
}

// Inherits the temporary home, so each version starts from an empty folder.
class CatalogUpgradeTest : public SchemaTest,
                           public ::testing::WithParamInterface<CatalogUpgradeCase> {};

TEST_P(CatalogUpgradeTest, EndsAtVersionFourWithTheCurrentColumns) {
  const CatalogUpgradeCase& c = GetParam();
  {
    // The scripts build on one another and each ends by setting its own user_version, so a version
    // 3 file is V1, then V2, then V3. The block closes this connection before the catalog opens
    // the file.
    RawSqlite raw(home.appData() + "/vellora.sqlite");
    raw.exec(kCatalogV1);
    if (c.version >= 2) raw.exec(kCatalogV2Additions);
    if (c.version >= 3) raw.exec(kCatalogV3Additions);
  }
  {
    CatalogDatabase catalog;
    touch(catalog);
  }
  RawSqlite raw(home.appData() + "/vellora.sqlite");
  EXPECT_EQ(raw.one("PRAGMA user_version"), "4");
  for (const SchemaEntity& entity : catalogEntities()) {
    // Entities without a table have no columns to compare; the index gets its own check after the
    // loop.
    if (!entity.table) continue;
    // Sorted, because ALTER TABLE ADD COLUMN puts a column last: pending_trash_json can follow
    // updated_at in an upgraded file, while a new file has it before. Names are compared here, not
    // types or defaults.
    EXPECT_EQ(sorted(raw.columns(entity.table->name.toStdString())),
              sorted(currentColumns(*entity.table)))
        << entity.table->name.toStdString();
  }
  // The index was there from version 1, and the upgrade must neither lose it nor fail over it.
  EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'album_item_media_id'"), "1");
  // ifnull is needed because joining text with NULL gives NULL, which would hide the media_id as
  // well.
  EXPECT_EQ(raw.rows("SELECT media_id || '|' || ifnull(content_id, 'NULL') FROM album_item_model "
                     "ORDER BY rowid"),
            c.albumItems);
  // Rows kept their values; added columns took their defaults.
  EXPECT_EQ(raw.one("SELECT name, uid, hlc, from_account FROM album_model"), "Trip|NULL|NULL|0");
  // This favorite dates from the version 1 script, before from_account existed, so its 0 is the
  // column default.
  EXPECT_EQ(raw.one("SELECT media_id, from_account FROM favorite_model"), "f:0001|0");
}

// The backfill takes what follows the "c:" prefix, so c:aaa gets aaa, while the local f:0001 stays
// NULL. The lists grow with the version because the V2 script adds c:bbb and c:ccc and the V3
// script adds c:ddd. The final lambda turns the case name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Versions, CatalogUpgradeTest,
    ::testing::Values(
        // From 1 the backfill gives cloud-keyed items their content id.
        CatalogUpgradeCase{"v1", 1, {"c:aaa|aaa", "f:0001|NULL"}},
        // From 2 it also runs, and leaves a content id that was set.
        CatalogUpgradeCase{"v2", 2, {"c:aaa|aaa", "f:0001|NULL", "c:bbb|bbb", "c:ccc|kept"}},
        // From 3 only pending_trash_json is added: no backfill.
        CatalogUpgradeCase{
            "v3", 3, {"c:aaa|NULL", "f:0001|NULL", "c:bbb|NULL", "c:ccc|kept", "c:ddd|NULL"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchemaTest, UpgradeBlocksRunAgainLeaveTheSchemaAsItWas) {
  // Both databases are opened first and stand at their current versions, so the blocks below find
  // their work already done.
  LibraryIndexDatabase library;
  CatalogDatabase catalog;
  touch(library);
  touch(catalog);
  RawSqlite rawLibrary(home.appData() + "/library.sqlite");
  RawSqlite rawCatalog(home.appData() + "/vellora.sqlite");
  const QStringList libraryBefore = rawLibrary.schema();
  const QStringList catalogBefore = rawCatalog.schema();

  // As after an upgrade interrupted in its last block: every block meets what it adds.
  for (int from : {1, 2, 3}) {
    // from is the version the upgrade is told to start at, so 1 goes through the most blocks and 3
    // through the fewest. SQLite has no IF NOT EXISTS for ADD COLUMN and refuses a duplicate, so a
    // block has to look at the table before it adds to it.
    EXPECT_NO_THROW(await(catalog.run([from](Session& s) {
      SchemaEditor editor(s);
      upgradeCatalogDatabase(editor, from);
    })));
  }
  EXPECT_NO_THROW(await(library.run([](Session& s) {
    SchemaEditor editor(s);
    // The library goes from version 1 to 2 only, so a single starting point covers it.
    upgradeLibraryIndexDatabase(editor, 1);
  })));
  EXPECT_EQ(rawLibrary.schema(), libraryBefore);
  EXPECT_EQ(rawCatalog.schema(), catalogBefore);
}

TEST_F(SchemaTest, LibraryFromVersionOneGainsOnlyTheDepartureTable) {
  {
    RawSqlite raw(home.appData() + "/library.sqlite");
    // Index 2 is left out: it is library_departure_model, the table that version 1 did not have.
    for (int i : {0, 1, 3, 4, 5, 6}) raw.exec(kLibrarySchema[i].toStdString() + ";");
    // The flags are not named and take their defaults; the row is there to show that the upgrade
    // keeps existing data.
    raw.exec(
        "INSERT INTO library_folder_model (id, path, display_name, added_at, position) VALUES "
        "('r', '/p', 'p', 5, 0); PRAGMA user_version = 1;");
  }
  {
    LibraryIndexDatabase library;
    touch(library);
  }
  RawSqlite raw(home.appData() + "/library.sqlite");
  EXPECT_EQ(raw.one("PRAGMA user_version"), "2");
  QStringList expected = kLibrarySchema;
  // Moves the departure table from index 2 to the end of the seven entries, so the two other
  // tables and the four indexes each keep their relative order. userSchema lists by creation, and
  // the upgrade creates this table after the rest.
  expected.move(2, 6);  // created last, after the indexes that were already there
  EXPECT_EQ(userSchema(raw), expected);
  EXPECT_EQ(raw.one("SELECT id, path FROM library_folder_model"), "r|/p");
}

TEST_F(SchemaTest, LibraryFromANewerBuildKeepsItsSchemaAndTakesVersionTwo) {
  {
    RawSqlite raw(home.appData() + "/library.sqlite");
    for (const QString& sql : kLibrarySchema) raw.exec(sql.toStdString() + ";");
    // An unknown table and version 3, one above the version this code writes, imitate a file from
    // a later build.
    raw.exec("CREATE TABLE newer_thing (x INTEGER); PRAGMA user_version = 3;");
  }
  // The temporary connection is gone at the end of this statement, before the database opens the
  // file.
  const QStringList before = RawSqlite(home.appData() + "/library.sqlite").schema();
  {
    LibraryIndexDatabase library;
    touch(library);
  }
  RawSqlite raw(home.appData() + "/library.sqlite");
  // The stored number goes down from 3 to 2, while the schema, newer_thing included, stays as it
  // was.
  EXPECT_EQ(raw.one("PRAGMA user_version"), "2");
  EXPECT_EQ(raw.schema(), before);
}

// A file whose stored version was zeroed (a tool rewrote the header, say) while its tables
// and indexes stayed: it opens, keeps its rows and schema, and takes its version again.
TEST_F(SchemaTest, AFileWhoseVersionWasZeroedOpensWithItsRows) {
  {
    // Creates both files the normal way, so that the version is the only thing wrong with them
    // afterwards.
    LibraryIndexDatabase library;
    CatalogDatabase catalog;
    touch(library);
    touch(catalog);
  }
  {
    RawSqlite library(home.appData() + "/library.sqlite");
    // 0 is also the user_version of a file SQLite has just created, so the number alone can't tell
    // this file from a new one, and opening has to cope with tables and indexes that already
    // exist.
    library.exec(
        "INSERT INTO library_folder_model (id, path, display_name, added_at, position) VALUES "
        "('r', '/p', 'p', 5, 0); PRAGMA user_version = 0;");
    RawSqlite catalog(home.appData() + "/vellora.sqlite");
    catalog.exec(
        "INSERT INTO favorite_model (media_id, created_at) VALUES ('f:1', 7); "
        "PRAGMA user_version = 0;");
  }
  LibraryIndexDatabase library;
  CatalogDatabase catalog;
  // Generic because the two databases are different types. The captured pointer stays valid while
  // the query runs, since the callers pass string literals.
  const auto count = [](auto& db, const char* sql) {
    return await(db.run([sql](Session& s) { return s.selectValue(sql)->toInteger(); }));
  };
  // Twice: a failed open would be retried (and fail again) by every query.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(count(library, "SELECT count(*) FROM library_folder_model"), 1);
    EXPECT_EQ(count(catalog, "SELECT count(*) FROM favorite_model"), 1);
  }
  RawSqlite rawLibrary(home.appData() + "/library.sqlite");
  EXPECT_EQ(rawLibrary.one("PRAGMA user_version"), "2");
  // The exact text and order are compared, so a table or index that was dropped and made again in
  // another place would be noticed.
  EXPECT_EQ(userSchema(rawLibrary), kLibrarySchema);
  RawSqlite rawCatalog(home.appData() + "/vellora.sqlite");
  EXPECT_EQ(rawCatalog.one("PRAGMA user_version"), "4");
  EXPECT_EQ(userSchema(rawCatalog), kCatalogSchema);
}

TEST_F(SchemaTest, FailedUpgradeKeepsTheStoredVersionAndIsRetriedByTheNextQuery) {
  // Stays open next to the catalog's own connection, to look at the file after the failure and to
  // mend it before the retry.
  RawSqlite raw(home.appData() + "/vellora.sqlite");
  raw.exec(kCatalogV1);
  // A view where a table should be: adding a column to it fails inside block 1.
  raw.exec(
      "ALTER TABLE album_model RENAME TO old_albums; CREATE VIEW album_model AS SELECT * FROM "
      "old_albums;");

  // Construction alone does not throw; the upgrade, and with it the error, belongs to the first
  // query.
  CatalogDatabase catalog;
  EXPECT_THROW(touch(catalog), DatabaseException);
  // The version must not run ahead of the schema: with a higher number stored, the next attempt
  // would skip the block that failed.
  EXPECT_EQ(raw.one("PRAGMA user_version"), "1");
  // Nothing of the failed block stays behind.
  EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'media_fingerprint_model'"),
            "0");
  // hidden_model is a table the upgrade can alter without trouble. That it still has its two
  // original columns shows that the block is undone as a whole, not just at the statement that
  // failed.
  EXPECT_EQ(raw.columns("hidden_model"), QStringList({"media_id", "created_at"}));

  // Dropping the view first frees the name for the table to return to.
  raw.exec("DROP VIEW album_model; ALTER TABLE old_albums RENAME TO album_model;");
  // The same catalog object is used again, so the earlier failure must not have been remembered as
  // final.
  touch(catalog);
  EXPECT_EQ(raw.one("PRAGMA user_version"), "4");
  // The backfill belongs to the upgrade from version 1, so a filled content_id shows that the
  // retry did the whole work and not just the version number.
  EXPECT_EQ(
      raw.one(
          "SELECT media_id || '|' || content_id FROM album_item_model WHERE media_id = 'c:aaa'"),
      "c:aaa|aaa");
}

TEST_F(SchemaTest, WithoutAnAppDataFolderEveryQueryFails) {
  // XDG_DATA_HOME beneath a plain file: no folder can be made there.
  QFile blocker(home.path() + "/file");
  // A plain file where a folder is needed makes creating anything beneath it fail whatever the
  // permissions, so the test also holds when run as root.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Set before the database object is made, so neither its construction nor its first query can
  // pick up the folder the fixture prepared.
  qputenv("XDG_DATA_HOME", (home.path() + "/file/data").toUtf8());

  LibraryIndexDatabase library;
  // The second round shows that a failed opening is not taken for a finished one: the next query
  // must fail with the same message.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      touch(library);
      ADD_FAILURE() << "the query ran";
    } catch (const DatabaseException& e) {
      EXPECT_EQ(e.message(), "Unable to get application support directory");
    }
  }
}

}  // namespace
