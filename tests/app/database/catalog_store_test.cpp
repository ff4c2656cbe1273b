/*
 * Exercises the album, favourite and media-key parts of CatalogStore against a real SQLite file in
 * a temporary data home. Calls go through the store to the database's worker and are awaited,
 * while most fixtures and checks use a second, direct connection that bypasses the store, so
 * results are compared with what reached the file. Where the statements themselves matter, a
 * StatementLog is hooked in just before the call under test, which keeps fixture statements out of
 * it.
 */
#include "app/database/catalog_store.h"
#include "app/database/album_name_key.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::database;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::StatementLog;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
const QDateTime kT1 = kT0.addSecs(3600);

class CatalogStoreTest : public ::testing::Test {
 protected:
  // Declared before db because it redirects the data folder that db opens its file in; it is also
  // destroyed after db.
  TempDataHome home;
  CatalogDatabase db;
  CatalogStore store{db};
  std::unique_ptr<RawSqlite> raw;

  void SetUp() override {
    await(db.run([](Session& s) {
      s.insert(AlbumModelCompanion::insert("Trip", albumNameKey("Trip"), 0, kT0, kT0));
      s.insert(AlbumModelCompanion::insert("Home", albumNameKey("Home"), 1, kT0, kT0));
    }));
    // Opened only after the awaited inserts, when the worker has already created the file and its
    // tables. The two albums have ids 1 and 2, which the tests use directly.
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
  void addFingerprint(const QString& assetId, const QString& contentId) {
    raw->exec(
        "INSERT INTO media_fingerprint_model (asset_id, modified_at, size, content_id, "
        "computed_at) VALUES ('" +
        assetId.toStdString() + "', 1, 1, '" + contentId.toStdString() + "', 1)");
  }
  QStringList members(int albumId) {
    return raw->rows(
        "SELECT media_id, ifnull(content_id, 'NULL'), added_at FROM album_item_model WHERE "
        "album_id = " +
        std::to_string(albumId) + " ORDER BY media_id");
  }
  QString updatedAt(int albumId) {
    return raw->one("SELECT updated_at FROM album_model WHERE id = " + std::to_string(albumId));
  }
};

TEST_F(CatalogStoreTest, AddingItemsCountsNewMembersAndFillsKnownContentIds) {
  // An older member of another album whose fingerprint arrives later is filled too.
  raw->exec("INSERT INTO album_item_model (album_id, media_id, added_at) VALUES (2, 'f:old', 1)");
  addFingerprint("f:1", "c1");
  addFingerprint("f:old", "c-old");

  // f:1 is given three times but is one new member, so with f:2 the count is 2. The same call also
  // fills c-old into album 2, which it was not asked about.
  EXPECT_EQ(await(store.albums.addItems(1, {"f:1", "f:2", "f:1", "f:1"}, kT0)), 2);
  EXPECT_EQ(members(1), QStringList({"f:1|c1|1700000000", "f:2|NULL|1700000000"}));
  EXPECT_EQ(members(2), QStringList({"f:old|c-old|1"}));

  // Keys already in the album keep their row but the album's time moves.
  EXPECT_EQ(await(store.albums.addItems(1, {"f:2", "f:1"}, kT1)), 0);
  EXPECT_EQ(members(1), QStringList({"f:1|c1|1700000000", "f:2|NULL|1700000000"}));
  EXPECT_EQ(updatedAt(1), "1700003600");
  EXPECT_EQ(await(store.albums.addItems(1, {}, kT1)), 0);
}

TEST_F(CatalogStoreTest, RemovingManyKeysGoesFiveHundredToAStatementAndKeepsTheAlbumTime) {
  QStringList keys;
  for (int i = 0; i < 1200; ++i) keys << QStringLiteral("f:%1").arg(i);
  // Only f:0 to f:699 become members, so removing 1,200 distinct keys reports 700.
  await(store.albums.addItems(1, keys.mid(0, 700), kT0));
  await(store.albums.addItems(2, {"f:1"}, kT0));
  raw->exec("UPDATE album_model SET updated_at = 5 WHERE id = 1");

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // The repeated f:3 makes 1,201 keys. It is dropped before the keys are sliced, since the last
  // statement holds 200 keys and not 201.
  EXPECT_EQ(await(store.albums.removeItems(1, keys + QStringList{"f:3"})), 700);
  QList<qsizetype> sizes;
  for (const QString& sql : log.take()) {
    if (sql.startsWith("DELETE")) sizes << sql.count(u'?') - 1;  // minus the album id
  }
  EXPECT_EQ(sizes, QList<qsizetype>({500, 500, 200}));
  EXPECT_EQ(members(1), QStringList());
  EXPECT_EQ(members(2).size(), 1);
  EXPECT_EQ(updatedAt(1), "5");
}

TEST_F(CatalogStoreTest, DeletingAnAlbumTakesOnlyItsMembers) {
  await(store.albums.addItems(1, {"f:1", "f:2"}, kT0));
  await(store.albums.addItems(2, {"f:1"}, kT0));
  await(store.favorites.setFavorites({"f:1"}, true, kT0));
  raw->exec("INSERT INTO cloud_album_model (uid, hlc) VALUES ('u1', 'h')");
  await(store.albums.deleteAlbumWithItems(1));
  // No album has id 99: the call completes without throwing and removes nothing.
  await(store.albums.deleteAlbumWithItems(99));
  EXPECT_EQ(raw->rows("SELECT id FROM album_model"), QStringList({"2"}));
  EXPECT_EQ(raw->rows("SELECT album_id, media_id FROM album_item_model"), QStringList({"2|f:1"}));
  EXPECT_EQ(raw->one("SELECT count(*) FROM favorite_model"), "1");
  EXPECT_EQ(raw->one("SELECT count(*) FROM cloud_album_model"), "1");
  const auto albums = await(store.albums.albumRows());
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0].name, "Home");
}

TEST_F(CatalogStoreTest, FavouritesCountOnlyTheKeysThatChangeState) {
  addFingerprint("f:1", "c1");
  EXPECT_EQ(await(store.favorites.setFavorites({"f:1", "f:2", "f:1"}, true, kT0)), 2);
  EXPECT_EQ(
      raw->rows(
          "SELECT media_id, ifnull(content_id, 'NULL') FROM favorite_model ORDER BY media_id"),
      QStringList({"f:1|c1", "f:2|NULL"}));

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // Both keys are favourites already, so the call counts 0 and must not start an INSERT.
  EXPECT_EQ(await(store.favorites.setFavorites({"f:1", "f:2"}, true, kT1)), 0);
  EXPECT_TRUE(log.take().filter("INSERT").isEmpty());
  EXPECT_EQ(await(store.favorites.setFavorites({"f:2", "f:3"}, true, kT1)), 1);
  // f:1 and f:3 lose their rows; f:9 was not a favourite and is not counted, which gives 2 and
  // leaves f:2.
  EXPECT_EQ(await(store.favorites.setFavorites({"f:1", "f:3", "f:9"}, false, kT1)), 2);
  EXPECT_EQ(raw->rows("SELECT media_id FROM favorite_model"), QStringList({"f:2"}));
}

TEST_F(CatalogStoreTest, PruningPurgesLocalKeysThatLeftTheLibraryEverywhere) {
  EXPECT_EQ(await(store.mediaKeys.referencedMediaKeys()), QStringList());
  await(store.favorites.setFavorites({"f:gone", "f:live", "c:cloud"}, true, kT0));
  raw->exec(
      "INSERT INTO hidden_model (media_id, created_at) VALUES ('f:hidden-gone', 1), ('f:live', 1)");
  await(store.albums.addItems(1, {"f:gone", "c:cloud"}, kT0));
  await(store.albums.addItems(2, {"f:gone"}, kT0));
  raw->exec("UPDATE album_model SET cover_media_id = 'f:cover-only', updated_at = 7 WHERE id = 2");

  // The checks do not depend on the order in which the keys come back.
  auto sorted = [](QStringList keys) {
    keys.sort();
    return keys;
  };
  EXPECT_EQ(sorted(await(store.mediaKeys.referencedMediaKeys())),
            QStringList({"c:cloud", "f:cover-only", "f:gone", "f:hidden-gone", "f:live"}));
  // The argument lists the local keys that are still live. f:gone, f:hidden-gone and f:cover-only
  // are purged, and f:gone counts once although a favourite and two albums held it. c:cloud is not
  // in the list either but stays, so only f: keys are measured against it.
  EXPECT_EQ(await(store.mediaKeys.pruneCatalogLinks({"f:live"})), 3);
  EXPECT_EQ(sorted(await(store.mediaKeys.referencedMediaKeys())),
            QStringList({"c:cloud", "f:live"}));
  // The album stays, its cover cleared and its time untouched.
  EXPECT_EQ(
      raw->one("SELECT ifnull(cover_media_id, 'NULL'), updated_at FROM album_model WHERE id = 2"),
      "NULL|7");
  EXPECT_EQ(await(store.mediaKeys.pruneCatalogLinks({"f:live"})), 0);

  StatementLog log;
  await(db.setTraceHook(log.hook()));
  await(store.mediaKeys.purgeCatalogLinks({}));
  EXPECT_EQ(log.take(), QStringList());
}

}  // namespace
