/*
 * Checks the rules that the album use cases keep in the stored rows, with no cloud catalog bound.
 * Tests write through the use cases and read back through a raw SQLite connection, so the expected
 * strings are the columns themselves, joined by a bar. A manual clock, moved between two writes,
 * shows which of them touched a timestamp. The last two tests go beneath the use cases, to the
 * writer's favourites and to the store's lookup of content ids.
 */
#include "app/database/album_name_key.h"
#include "app/database/catalog_store.h"
#include "app/views/albums/album_records.h"
#include "app/views/albums/album_use_cases.h"
#include "app/views/albums/catalog_writer.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::views;
using vellora::core::ManualClock;
using vellora::database::CatalogDatabase;
using vellora::database::CatalogStore;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

// The albums of a fresh catalog file, written the way the app writes them: the use cases over
// the catalog writer, with no cloud catalog bound.
class AlbumCatalogTest : public ::testing::Test {
 protected:
  // Declared in the order of dependence: the home before the database whose file it holds, then
  // the store, the writer and the use cases on top.
  TempDataHome home;
  CatalogDatabase db;
  CatalogStore store{db};
  ManualClock clock;
  UnboundAlbumChangeTracker tracker;
  CatalogWriter writer{store, tracker};
  CreateAlbumUseCase create{writer, clock};
  RenameAlbumUseCase rename{writer, clock};
  DeleteAlbumUseCase remove{writer};
  ReorderAlbumsUseCase reorder{writer};
  SetAlbumCoverUseCase cover{writer, clock};
  AddToAlbumUseCase add{writer, clock};
  RemoveFromAlbumUseCase takeOut{writer};
  std::unique_ptr<RawSqlite> raw;

  void SetUp() override {
    await(db.run([](vellora::database::Session&) {}));  // creates the file and its tables
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
  // A refused name marks the test as failed and yields -1. It uses EXPECT because ASSERT needs a
  // function that returns void.
  qint64 made(const QString& name) {
    const CreateAlbumResult result = await(create.call(name));
    EXPECT_TRUE(std::holds_alternative<qint64>(result)) << name.toStdString();
    return std::holds_alternative<qint64>(result) ? std::get<qint64>(result) : -1;
  }
  // "id|name|name_key|position" in album order.
  QStringList albums() {
    // The id breaks ties, so the result stays predictable even if two albums share a position.
    return raw->rows("SELECT id, name, name_key, position FROM album_model ORDER BY position, id");
  }
  QStringList members(qint64 albumId) {
    return raw->rows("SELECT media_id, added_at FROM album_item_model WHERE album_id = " +
                     std::to_string(albumId) + " ORDER BY media_id");
  }
  // Gives the clock's time at the moment of the call. To compare with an older write, keep the
  // value before advancing the clock.
  QString stamp() const { return QString::number(clock.now().toSecsSinceEpoch()); }
};

TEST_F(AlbumCatalogTest, NewAlbumsGoAfterTheGreatestPositionAndStartAtZero) {
  // Shows both forms of a name: the stored one is trimmed but keeps its accents and case, while
  // the key is also lower case and without accents, here "ete 2024".
  const qint64 first = made(QString::fromUtf8("  Été 2024 "));
  EXPECT_EQ(albums(), QStringList({QString::fromUtf8("%1|Été 2024|ete 2024|0").arg(first)}));
  // ifnull turns NULL into visible text, so the check tells a missing uid or cover from an empty
  // one.
  EXPECT_EQ(raw->rows("SELECT created_at, updated_at, ifnull(uid, 'NULL'), "
                      "ifnull(cover_media_id, 'NULL') FROM album_model"),
            QStringList({stamp() + "|" + stamp() + "|NULL|NULL"}));

  // With a single album at 7 the next one gets 8, the greatest position plus one. Counting the
  // albums would give 1 instead.
  raw->exec("UPDATE album_model SET position = 7");  // a gap below
  const qint64 second = made("Trip");
  EXPECT_EQ(albums().last(), QStringLiteral("%1|Trip|trip|8").arg(second));

  // A refused name writes nothing.
  EXPECT_EQ(await(create.call("ETE 2024")), CreateAlbumResult(AlbumNameError::duplicate));
  // Nothing is left after trimming, which is reported as empty and not as a duplicate.
  EXPECT_EQ(await(create.call("  ")), CreateAlbumResult(AlbumNameError::empty));
  EXPECT_EQ(albums().size(), 2);
}

TEST_F(AlbumCatalogTest, RenamingKeepsItsOwnKeyRefusesAnotherAndIgnoresAVanishedAlbum) {
  const qint64 ferias = made("Ferias");
  made("Trip");
  // Without this step the rename would carry the same stamp as the creation, and the check of
  // updated_at would prove nothing.
  clock.advanceMs(60'000);

  // Trimmed and folded, this gives the key "ferias" that the album already has; its own key does
  // not count as a duplicate, and the new spelling is stored.
  EXPECT_EQ(await(rename.call(ferias, QString::fromUtf8(" FÉRIAS "))),
            (RenameAlbumResult{true, std::nullopt}));
  EXPECT_EQ(raw->one("SELECT name || '|' || name_key || '|' || updated_at FROM album_model "
                     "WHERE id = " +
                     std::to_string(ferias)),
            QString::fromUtf8("FÉRIAS|ferias|") + stamp());

  EXPECT_EQ(await(rename.call(ferias, "trip")),
            (RenameAlbumResult{false, AlbumNameError::duplicate}));
  // False without an error means that the album is gone, which a caller can tell apart from a
  // refused name.
  EXPECT_EQ(await(rename.call(999, "Anything")), (RenameAlbumResult{false, std::nullopt}));
}

TEST_F(AlbumCatalogTest, ReorderPutsTheGivenAlbumsFirstAndKeepsTheRestInOrder) {
  const qint64 a = made("One");
  const qint64 b = made("Two");
  const qint64 c = made("Three");
  // All three albums were made at the same clock time, so it does not matter in which order
  // group_concat joins the stamps.
  const QString before = raw->one("SELECT group_concat(updated_at) FROM album_model");
  clock.advanceMs(60'000);

  // The unknown id 999 and the second c take no position: c gets 0, a gets 1, and b, which was not
  // named, follows with 2. The clock has moved, yet updated_at must stay as it was.
  await(reorder.call({c, 999, a, c}));
  EXPECT_EQ(raw->rows("SELECT id, position FROM album_model ORDER BY position"),
            QStringList({QStringLiteral("%1|0").arg(c), QStringLiteral("%1|1").arg(a),
                         QStringLiteral("%1|2").arg(b)}));
  EXPECT_EQ(raw->one("SELECT group_concat(updated_at) FROM album_model"), before);

  // The order the lists read is the same.
  const std::vector<AlbumListEntry> entries = await(loadAlbumEntries(store.albums));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, c);
  EXPECT_EQ(entries[2].id, b);
}

TEST_F(AlbumCatalogTest, AddingTakingOutUndoingCoverAndDelete) {
  const qint64 album = made("Trip");
  const qint64 other = made("Home");
  // A member of another album, there to show at the end that deleting Trip leaves other albums'
  // rows alone.
  await(add.call(other, {"f:keep"}));

  EXPECT_EQ(await(add.call(album, {"f:1", "f:2", "f:3", "f:4"})), (AddToAlbumResult{4, false}));
  // Nothing added can mean two things, and the second field separates them: true when the given
  // items were all in the album already, false below, where none were given.
  EXPECT_EQ(await(add.call(album, {"f:2", "f:1"})), (AddToAlbumResult{0, true}));
  EXPECT_EQ(await(add.call(album, {})), (AddToAlbumResult{0, false}));

  // Three go out; Undo puts them back with the time of the Undo.
  const QString addedFirst = stamp();
  // f:missing is not in the album, so four keys give a count of 3.
  EXPECT_EQ(await(takeOut.call(album, {"f:1", "f:2", "f:3", "f:missing"})), 3);
  EXPECT_EQ(members(album), QStringList({"f:4|" + addedFirst}));
  clock.advanceMs(120'000);
  EXPECT_EQ(await(add.call(album, {"f:1", "f:2", "f:3"})), (AddToAlbumResult{3, false}));
  // The restored rows carry the new time, two minutes later, and f:4, which stayed in, keeps its
  // first one.
  EXPECT_EQ(members(album), QStringList({"f:1|" + stamp(), "f:2|" + stamp(), "f:3|" + stamp(),
                                         "f:4|" + addedFirst}));

  clock.advanceMs(60'000);
  // A new cover counts as a change of the album, so updated_at moves along with it.
  await(cover.call(album, "f:3"));
  EXPECT_EQ(raw->one("SELECT cover_media_id || '|' || updated_at FROM album_model WHERE id = " +
                     std::to_string(album)),
            "f:3|" + stamp());

  await(remove.call(album));
  EXPECT_TRUE(members(album).isEmpty());
  // Home keeps position 1 although the album at 0 is gone: deleting does not renumber the rest.
  EXPECT_EQ(albums(), QStringList({QStringLiteral("%1|Home|home|1").arg(other)}));
  EXPECT_EQ(members(other).size(), 1);
}

TEST_F(AlbumCatalogTest, UnboundFavouritesWriteOnlyLibraryKeys) {
  // With no cloud bound, the two keys starting with c: are passed over without an error, and the
  // result counts the two rows that were written.
  EXPECT_EQ(await(writer.setFavorites({"c:cloud1", "f:1", "c:cloud2", "f:2"}, true, clock.now())),
            2);
  EXPECT_EQ(raw->rows("SELECT media_id FROM favorite_model ORDER BY media_id"),
            QStringList({"f:1", "f:2"}));
  EXPECT_EQ(await(writer.setFavorites({"c:cloud1"}, true, clock.now())), 0);
}

TEST_F(AlbumCatalogTest, ContentIdsAreReadInChunksForManyKeys) {
  // One transaction around all inserts, so SQLite commits once and not for each of the 600 rows.
  std::string sql = "BEGIN;";
  // Steps by two, so just the even keys up to f:1198 have a content id; the odd ones are there to
  // be asked for in vain.
  for (int i = 0; i < 1200; i += 2) {
    sql +=
        "INSERT INTO media_fingerprint_model (asset_id, modified_at, size, content_id, "
        "computed_at) VALUES ('f:" +
        std::to_string(i) + "', 1, 1, 'c" + std::to_string(i) + "', 1);";
  }
  raw->exec(sql + "COMMIT;");
  QStringList keys;
  for (int i = 0; i < 1200; ++i) keys << QStringLiteral("f:%1").arg(i);
  keys << "f:0"
       << "f:2";  // repeated keys are asked once

  // 1202 keys go in, 1200 of them distinct, and the 600 with a row come back. A key without one is
  // absent from the result, not mapped to an empty string.
  const QHash<QString, QString> found = await(store.cloud.contentIdsFor(keys));
  EXPECT_EQ(found.size(), 600);
  EXPECT_EQ(found.value("f:0"), "c0");
  EXPECT_EQ(found.value("f:1198"), "c1198");
  EXPECT_FALSE(found.contains("f:1199"));
  EXPECT_TRUE(await(store.cloud.contentIdsFor({})).isEmpty());
}

}  // namespace
