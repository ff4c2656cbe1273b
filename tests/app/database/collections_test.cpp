/*
 * Checks the rules for rows in the collection tables: how album names are folded into keys, how
 * long a name may be, that equal keys collide, and which defaults omitted columns take. Name
 * length is checked before the database is reached and surfaces as InvalidDataException, while
 * uniqueness and boolean ranges are enforced by SQLite and surface as DatabaseException. The tests
 * rely on that split to tell which layer refused a write.
 */
#include "app/database/album_name_key.h"
#include "app/database/catalog_database.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace vellora::database;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);

// Derives the key from the name, so the two agree in each fixture row.
AlbumModelCompanion album(const QString& name, qint64 position = 0) {
  return AlbumModelCompanion::insert(name, albumNameKey(name), position, kT0, kT0);
}

// Ø and Ł have no Unicode decomposition into a base letter and a mark, so stripping combining
// marks is not enough for them. Inner spaces are kept, and text without case or accents passes
// through unchanged.
TEST(AlbumNameKeyTest, FoldsCaseAccentsAndSurroundingSpace) {
  const std::pair<QString, QString> cases[] = {
      {QString::fromUtf8("Été"), "ete"},
      {QString::fromUtf8("e\u0301te\u0301"), "ete"},  // decomposed
      {QString::fromUtf8("  Café Noir \t"), "cafe noir"},
      {QString::fromUtf8("ÅNGSTRÖM"), "angstrom"},
      {QString::fromUtf8("Øresund"), "oresund"},
      {QString::fromUtf8("Łódź"), "lodz"},
      {QString::fromUtf8("Ñandú"), "nandu"},
      {QString::fromUtf8("東京"), QString::fromUtf8("東京")},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(albumNameKey(name), key) << name.toStdString();
}

class CollectionsTest : public ::testing::Test {
 protected:
  TempDataHome home;
  CatalogDatabase db;

  // Returns ok or the first message of the length check. A DatabaseException is not caught here,
  // so a name whose key is already stored ends the test instead of giving an outcome.
  QString insertAlbum(const AlbumModelCompanion& c) {
    try {
      await(db.run([c](Session& s) { return s.insert(c); }));
      return "ok";
    } catch (const InvalidDataException& e) {
      return e.reports().front().message;
    }
  }
};

// Counted in code points, as the name check of the album dialog counts: an emoji (two UTF-16
// units) counts once, a decomposed letter twice.
TEST_F(CollectionsTest, AlbumNamesHoldOneToSixtyCodePoints) {
  const QString e = QString::fromUtf8("é");                  // one code point
  const QString eDecomposed = QString::fromUtf8("e\u0301");  // two code points
  const QString emoji = QString::fromUtf8("\U0001F600");     // one code point, two units
  struct Case {
    QString name;
    QString outcome;
  };
  // The filler letter changes between cases because accepted names stay in the table and their
  // keys must not collide. With decomposed letters, 30 + 15 × 2 = 60 fits and 31 + 15 × 2 = 61
  // does not; 60 emoji fit although they take 120 UTF-16 units.
  const Case cases[] = {
      {"a", "ok"},
      {QString(60, u'a'), "ok"},
      {QString(59, u'b') + e, "ok"},
      {QString(30, u'c') + eDecomposed.repeated(15), "ok"},
      {QString(31, u'c') + eDecomposed.repeated(15), "Must at most be 60 characters long."},
      {QString(58, u'd') + eDecomposed, "ok"},
      {QString(59, u'f') + eDecomposed, "Must at most be 60 characters long."},
      {QString(61, u'g'), "Must at most be 60 characters long."},
      {emoji.repeated(60), "ok"},
      {QString(59, u'i') + emoji, "ok"},
      {emoji.repeated(61), "Must at most be 60 characters long."},
      {"", "Must at least be 1 characters long."},
  };
  qint64 position = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(insertAlbum(album(c.name, position++)), c.outcome) << c.name.size();
  }
  // An update is checked the same way.
  AlbumModelCompanion rename;
  rename.name = QString(61, u'h');
  // Only the name is set, so the check must apply to the fields present in an update and not
  // require the others.
  EXPECT_THROW(await(db.run([rename](Session& s) { return s.update(rename, "id = ?", {1}); })),
               InvalidDataException);
}

TEST_F(CollectionsTest, NamesThatDifferOnlyInCaseOrAccentsCollide) {
  EXPECT_EQ(insertAlbum(album(QString::fromUtf8("Été"))), "ok");
  try {
    // Inserts directly and not through insertAlbum, since the refusal is a DatabaseException whose
    // code is needed. Été was stored under the key ete, which this name folds to as well.
    await(db.run([](Session& s) { return s.insert(album("ete", 1)); }));
    ADD_FAILURE() << "a second album with the same key was stored";
  } catch (const DatabaseException& e) {
    // This is an extended result code; the plain SQLITE_CONSTRAINT would not say which kind of
    // constraint failed.
    EXPECT_EQ(e.sqliteCode(), SQLITE_CONSTRAINT_UNIQUE);
  }
  EXPECT_EQ(await(db.run([](Session& s) {
              return s.selectValue("SELECT count(*) FROM album_model")->toInteger();
            })),
            1);
}

TEST_F(CollectionsTest, RowsWrittenWithoutTheirDefaultedColumnsReadBackWithTheDefaults) {
  await(db.run([](Session& s) {
    // The companions set only what has no default, leaving out columns such as from_account, uid,
    // content_id and the cloud album's name, position and deleted flag.
    s.insert(album("Trip"));
    AlbumItemModelCompanion member;
    member.albumId = 1;
    member.mediaId = QString("f:1");
    member.addedAt = kT0;
    s.insert(member);
    FavoriteModelCompanion favorite;
    favorite.mediaId = QString("f:1");
    favorite.createdAt = kT0;
    s.insert(favorite);
    CloudAlbumModelCompanion cloud;
    cloud.uid = QString("0123456789abcdef0123456789abcdef");
    cloud.hlc = QString("h");
    s.insert(cloud);
  }));
  const auto albums = await(
      db.run([](Session& s) { return s.selectRows<AlbumModelData>("SELECT * FROM album_model"); }));
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0].id, 1);
  EXPECT_FALSE(albums[0].fromAccount);
  EXPECT_EQ(albums[0].uid, std::nullopt);
  EXPECT_TRUE(albums[0].toString().startsWith("AlbumModelData(id: 1, name: Trip, nameKey: trip, "));
  const auto members = await(db.run([](Session& s) {
    return s.selectRows<AlbumItemModelData>("SELECT * FROM album_item_model");
  }));
  EXPECT_FALSE(members.at(0).fromAccount);
  EXPECT_EQ(members.at(0).contentId, std::nullopt);
  const auto favorites = await(db.run(
      [](Session& s) { return s.selectRows<FavoriteModelData>("SELECT * FROM favorite_model"); }));
  EXPECT_FALSE(favorites.at(0).fromAccount);
  const auto clouds = await(db.run([](Session& s) {
    return s.selectRows<CloudAlbumModelData>("SELECT * FROM cloud_album_model");
  }));
  // Built field by field and compared as a whole, so fields not assigned here, such as the cover,
  // must also equal their default in the row read back.
  CloudAlbumModelData expected;
  expected.uid = "0123456789abcdef0123456789abcdef";
  expected.name = "";
  expected.position = 0;
  expected.hlc = "h";
  expected.deleted = false;
  EXPECT_EQ(clouds.at(0), expected);

  // Booleans hold 0 or 1 only.
  EXPECT_THROW(await(db.run([](Session& s) {
                 return s.execute("UPDATE cloud_album_model SET deleted = 2");
               })),
               DatabaseException);
}

}  // namespace
