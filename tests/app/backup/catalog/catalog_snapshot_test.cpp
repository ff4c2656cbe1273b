/*
 * Folds lists of catalog entries into a CatalogSnapshot and checks which stamp wins, what a
 * deletion leaves behind and which entries are ignored. Small builders make the put, del and
 * presence entries, and replay() applies them to an empty snapshot, so the result depends on the
 * list alone. Stamps are short strings compared in text order, so "0" is older than "A" and "Z" is
 * newer than "K". mixedEntries() feeds the later tests, which compare snapshots, turn one back
 * into entries, and write one to the database and load it again.
 */
#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/catalog/catalog_mirror.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/catalog/catalog_state.h"
#include "app/database/catalog_store.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::backup;
using database::CatalogOp;
using vellora::testing::await;

namespace {

const QString kA = QString(64, 'a');
const QString kB = QString(64, 'b');

// Goes through catalogMediaToJson, so the payload has the form the snapshot reads back; a test
// that needs a broken payload removes a member from this one.
kit::JsonObject mediaData(const QString& name, qint64 size = 10) {
  database::CatalogMedia media;
  media.takenAt = 1'700'000'000'000;
  media.mime = "image/jpeg";
  media.name = name;
  media.size = size;
  return catalogMediaToJson(media);
}

CatalogEntry put(const QString& entity, const QString& key, const QString& hlc,
                 kit::JsonObject data = {}) {
  // The two empty values at the end are the device and its flag, which only presence entries fill.
  return {CatalogOp::put, entity, key, hlc, std::move(data), {}, {}};
}
CatalogEntry del(const QString& entity, const QString& key, const QString& hlc) {
  return {CatalogOp::del, entity, key, hlc, {}, {}, {}};
}
CatalogEntry presence(const QString& key, const QString& hlc, const QString& device, bool has) {
  return {CatalogOp::presence, "media", key, hlc, {}, device, has};
}

// apply() is const and returns a new snapshot, so a test can keep the old one and compare the two.
CatalogSnapshot replay(const std::vector<CatalogEntry>& entries) {
  return CatalogSnapshot().apply(entries);
}

QString nameOf(const CatalogSnapshot& s, const QString& id) {
  const auto entry = s.media().value(id);
  return entry.media ? entry.media->name : QStringLiteral("<none>");
}

TEST(CatalogSnapshotTest, ReplayKeepsTheLatestStampWhateverTheOrder) {
  struct Case {
    const char* what;
    std::vector<CatalogEntry> entries;
    QString name;  // the record's name, "<none>" without record
    QString hlc;
    bool deleted;
  };
  // For media a del moves the stamp and sets the flag but leaves the record: put at A, then del at
  // B, gives name "a", stamp "B", deleted. A put at C then replaces the name and clears the flag.
  const Case cases[] = {
      {"later put first",
       {put("media", kA, "B", mediaData("b")), put("media", kA, "A", mediaData("a"))},
       "b",
       "B",
       false},
      {"del keeps the record",
       {put("media", kA, "A", mediaData("a")), del("media", kA, "B")},
       "a",
       "B",
       true},
      {"later put revives",
       {put("media", kA, "A", mediaData("a")), del("media", kA, "B"),
        put("media", kA, "C", mediaData("c"))},
       "c",
       "C",
       false},
      {"equal stamp never replaces",
       {put("media", kA, "A", mediaData("a")), put("media", kA, "A", mediaData("z"))},
       "a",
       "A",
       false},
      {"presence first: entry without record",
       {presence(kA, "A", "dev1", true)},
       "<none>",
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CatalogSnapshot s = replay(c.entries);
    ASSERT_TRUE(s.media().contains(kA));
    EXPECT_EQ(nameOf(s, kA), c.name);
    EXPECT_EQ(s.media().value(kA).hlc, c.hlc);
    EXPECT_EQ(s.media().value(kA).deleted, c.deleted);
  }
}

TEST(CatalogSnapshotTest, EntriesThatChangeNothingAddNothing) {
  kit::JsonObject noMime = mediaData("x");
  kit::JsonObject stripped;
  // Copies every member but mime, so the payload fails for that one reason.
  for (const auto& [key, value] : noMime.members()) {
    if (key != u"mime") stripped.insert(key, value);
  }
  // An album_item key needs text on both sides of the colon, so ":" + kA and "u1:" are dropped.
  // For dev the stamps arrive as A, B, A: B replaces A, and the second A is older and changes
  // nothing, which leaves false at B.
  const CatalogSnapshot s =
      replay({put("media", kA, "A", stripped), put("album_item", ":" + kA, "A"),
              put("album_item", "u1:", "A"), put("album_item", "u1:" + kA, "A"),
              presence(kB, "A", "dev", true), presence(kB, "B", "dev", false),
              presence(kB, "A", "dev", true), put("comment", "k", "A")});
  EXPECT_FALSE(s.media().contains(kA));  // no mime: not even its stamp
  EXPECT_EQ(s.liveKeysOf("album_item"), QSet<QString>({"u1:" + kA}));
  EXPECT_EQ(s.media().value(kB).presence,
            database::PresenceMap({{"dev", database::PresenceMark{false, "B"}}}));
  // An entity the snapshot does not know is remembered by name, though its entry is not applied.
  EXPECT_EQ(s.unknownEntities(), QSet<QString>({"comment"}));
  EXPECT_TRUE(s.liveKeysOf("hidden").isEmpty());
}

TEST(CatalogSnapshotTest, MarksAndAlbumsFollowTheirStamps) {
  // The del of favorite at A is older than its put at B and loses. The del of hidden has no put
  // before it and still leaves a mark, so that an older put arriving later could not win.
  const CatalogSnapshot s = replay(
      {put("favorite", kA, "B"), del("favorite", kA, "A"), del("hidden", kB, "C"),
       put("album", "u1", "A", kit::JsonObject{{"name", QString("Trip")}}), del("album", "u1", "B"),
       put("album", "u1", "B", kit::JsonObject{{"name", QString("X")}}),
       put("album", "u2", "A", kit::JsonObject{{"name", QString("")}})});
  EXPECT_EQ(s.liveKeysOf("favorite"), QSet<QString>({kA}));
  EXPECT_EQ(s.marks().value("hidden").value(kB), (CatalogMark{"C", false}));
  // The put at B ties with the del at B and does not revive the album. Unlike a media entry, a
  // deleted album does not keep its data.
  EXPECT_EQ(s.albums().value("u1"), (CatalogAlbumEntry{"u1", "B", std::nullopt, true}));
  EXPECT_FALSE(s.albums().contains("u2"));  // unreadable payload
}

// Every entry has its own stamp, A to K, so no result hangs on a tie. Album u2 is deleted while
// its item is live, kB is deleted without ever having a record, and the third media key has
// presence only.
std::vector<CatalogEntry> mixedEntries() {
  return {put("media", kA, "A", mediaData("a")),
          presence(kA, "B", "dev1", true),
          presence(kA, "C", "dev2", false),
          del("media", kB, "D"),
          presence(QString(64, 'c'), "E", "dev1", true),
          put("favorite", kA, "F"),
          del("hidden", kB, "G"),
          put("album", "u1", "H",
              kit::JsonObject{{"name", QString("Trip")}, {"cover", kA}, {"position", 3}}),
          put("album_item", "u1:" + kA, "I"),
          del("album", "u2", "J"),
          put("album_item", "u2:" + kB, "K")};
}

TEST(CatalogSnapshotTest, ApplyingTwiceAndInAnyOrderGivesEqualSnapshots) {
  const std::vector<CatalogEntry> entries = mixedEntries();
  const CatalogSnapshot once = replay(entries);
  // Each stamp is met a second time as an equal one, and equal stamps replace nothing.
  EXPECT_EQ(once.apply(entries), once);
  // Devices of one presence map keep the order they were first seen in; apart from that the
  // order of distinct stamps does not matter.
  std::vector<CatalogEntry> oneDevice;
  // Only kA has two devices. Without dev2 each presence map holds one device, and reversing the
  // list cannot change the order inside a map.
  for (const CatalogEntry& e : entries) {
    if (e.device != u"dev2") oneDevice.push_back(e);
  }
  EXPECT_EQ(replay({oneDevice.rbegin(), oneDevice.rend()}), replay(oneDevice));
  EXPECT_TRUE(once.changesTo(once.apply(entries)).isEmpty());
}

TEST(CatalogSnapshotTest, ChangesAmongTheAppliedKeysAreThoseOfTheWholeComparison) {
  const CatalogSnapshot start = replay(mixedEntries());
  const QString kC = QString(64, 'c');
  const std::vector<std::vector<CatalogEntry>> batches = {
      {},
      mixedEntries(),  // nothing newer
      // One later put, one older put, a new device, a key seen twice, a new media entry.
      {put("media", kB, "Z", mediaData("b2")), put("media", kA, "0", mediaData("old")),
       presence(kC, "Z", "dev9", true), put("media", kC, "Y", mediaData("c")),
       del("media", kC, "Z")},
      {del("album", "u1", "Z"), put("album", "u3", "Z", kit::JsonObject{{"name", QString("New")}}),
       put("favorite", kB, "Z"), del("favorite", kA, "0"), del("hidden", kB, "Z"),
       put("album_item", "u1:" + kA, "Z"), put("album_item", ":" + kA, "Z"),
       put("comment", kA, "Z")},
  };
  for (std::size_t i = 0; i < batches.size(); ++i) {
    SCOPED_TRACE(i);
    const CatalogSnapshot next = start.apply(batches[i]);
    const CatalogSnapshotChanges whole = start.changesTo(next);
    // Given the batch, changesTo() looks at the batch's keys only. It must still leave out keys
    // that did not change, such as kA with its older stamp "0", and report a key listed several
    // times as the full comparison does.
    const CatalogSnapshotChanges among = start.changesTo(next, batches[i]);
    EXPECT_EQ(among.media, whole.media);
    EXPECT_EQ(among.marks, whole.marks);
    EXPECT_EQ(among.albums, whole.albums);
    // The first two batches, the empty one and the repeated one, bring nothing newer.
    EXPECT_EQ(among.isEmpty(), i < 2);
  }
}

TEST(CatalogSnapshotTest, SnapshotToEntriesRebuildsItButDropsDeletedAlbumsItems) {
  const CatalogSnapshot s = replay(mixedEntries());
  const std::vector<CatalogEntry> base = snapshotToEntries(s);
  for (const CatalogEntry& e : base) EXPECT_NE(e.key, "u2:" + kB);
  const CatalogSnapshot rebuilt = replay(base);
  EXPECT_EQ(rebuilt.media(), s.media());
  EXPECT_EQ(rebuilt.albums(), s.albums());
  // The snapshot itself still holds the item of deleted album u2, so it is taken out of the
  // expected marks before comparing.
  CatalogMarkMap items = s.marks().value("album_item");
  items.remove("u2:" + kB);
  EXPECT_EQ(rebuilt.marks().value("album_item"), items);
  EXPECT_EQ(rebuilt.marks().value("favorite"), s.marks().value("favorite"));
  // Only kA has a record and is not deleted. Its presence keeps both devices, including dev2,
  // whose flag is false.
  ASSERT_EQ(presentCatalogMedia(s).size(), 1u);
  EXPECT_EQ(presentCatalogMedia(s).front().presence.size(), 2u);
}

class CatalogMirrorTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the temporary home is there before
  // the database and outlives it, and the store goes before the database it refers to.
  database::testing::TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
};

TEST_F(CatalogMirrorTest, AMirrorReloadEqualsTheSnapshotAndClearEmptiesAllFourTables) {
  const CatalogSnapshot s = replay(mixedEntries());
  // Compared with an empty snapshot everything is a change, so this writes the whole snapshot.
  const CatalogSnapshotChanges changes = CatalogSnapshot().changesTo(s);
  await(store.cloud.applyCloudRecords(changes.albums, changes.marks, changes.media));
  CatalogState state = CatalogState::emptyFor("acct");
  // Fills the queue, the batch in flight and the pending trash, so that each has to survive saving
  // and loading.
  state.appliedSeq = 7;
  state.pendingChanges = {put("favorite", kA, "Z")};
  state.pendingBatchId = "b1";
  state.pendingBatch = {del("hidden", kA, "Y")};
  state.pendingTrash = {{{kA}, 12, {del("media", kA, "X")}}};
  await(db.run([state](database::Session& session) { saveCatalogState(session, state, 1); }));

  EXPECT_EQ(await(loadCatalogSnapshot(db)), s.apply({}));
  EXPECT_EQ(await(db.run([](database::Session& session) { return loadCatalogState(session); })),
            state);

  await(clearCloudCatalog(db));
  EXPECT_EQ(await(loadCatalogSnapshot(db)), CatalogSnapshot());
  // Expects a default state and not emptyFor("acct"), so the account goes too.
  EXPECT_EQ(await(db.run([](database::Session& session) { return loadCatalogState(session); })),
            CatalogState());
}

}  // namespace
