/*
 * Covers the cloud side of the catalog: applying records to the three mirror tables, reading and
 * deleting fingerprints, mapping stored names to enumerations, and the JSON and timestamp text
 * forms kept in columns. The database tests write through the store or a session and read back
 * through a direct connection. The JSON and timestamp tests need no database and compare exact
 * text, because member order and padding are part of the format.
 */
#include "app/database/catalog_json.h"
#include "app/database/catalog_store.h"
#include "app/database/json_reader.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora::database;
using vellora::database::testing::RawSqlite;
using vellora::database::testing::StatementLog;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// The presence entries are deliberately out of alphabetical order, dev-b before dev-a, so a writer
// that sorted keys would show up in the stored JSON. The false is the record's deleted flag.
CatalogMediaEntry mediaState(const QString& contentId, const QString& hlc) {
  CatalogMedia media;
  media.kind = CloudMediaKind::live;
  media.takenAt = 1'700'000'000'123;
  media.tzOffsetMin = -180;
  media.width = 4032;
  media.height = 3024;
  media.mime = "image/heic";
  media.name = "IMG_1.HEIC";
  media.size = 2'000'000;
  media.pairSize = 900'000;
  media.thumb = 20'000;
  media.trashedAt = 1'700'000'100'000;
  media.trashedBy = TrashedBy::user;
  return {contentId, media, hlc, false, {{"dev-b", {true, "h2"}}, {"dev-a", {false, "h1"}}}};
}

class CloudCatalogTest : public ::testing::Test {
 protected:
  TempDataHome home;
  CatalogDatabase db;
  CatalogStore store{db};
  std::unique_ptr<RawSqlite> raw;

  void SetUp() override {
    // Forces the worker to create the file and its tables before the direct connection opens the
    // same path.
    await(db.run([](Session& s) { s.ensureOpen(); }));
    raw = std::make_unique<RawSqlite>(home.appData() + "/vellora.sqlite");
  }
  // The three mirror tables, rowids included (a replaced row would change them).
  QStringList mirror() {
    return raw->rows("SELECT rowid, * FROM cloud_media_model ORDER BY rowid") +
           raw->rows("SELECT rowid, * FROM cloud_mark_model ORDER BY rowid") +
           raw->rows("SELECT rowid, * FROM cloud_album_model ORDER BY rowid");
  }
  // Takes the records by value and moves them on, so a test can pass the same const records twice
  // and each call works on its own copy.
  QCoro::Task<> apply(std::vector<CatalogAlbumEntry> albums, CatalogMarks marks,
                      std::vector<CatalogMediaEntry> media) {
    return store.cloud.applyCloudRecords(std::move(albums), std::move(marks), std::move(media));
  }
};

TEST_F(CloudCatalogTest, ApplyingTheSameRecordsTwiceChangesNothing) {
  // The second album has no content, only a key, a timestamp and the deleted flag. It is still
  // stored, with an empty name, no cover and position 0.
  const std::vector<CatalogAlbumEntry> albums = {
      {"u1", "h5", CatalogAlbum{"Trip", QString("c1"), 2}, false},
      {"u2", "h6", std::nullopt, true},
  };
  // Marks are grouped by entity, then by key, and each holds its timestamp and whether it is
  // present. The pair h3, true under favorite and c1 becomes the row favorite|c1|h3|1.
  const CatalogMarks marks = {{"favorite", {{"c1", {"h3", true}}}},
                              {"album_item", {{"u1:c1", {"h4", false}}}}};
  const std::vector<CatalogMediaEntry> media = {mediaState("c1", "h1"),
                                                {"c2", std::nullopt, "", false, {}}};
  await(apply(albums, marks, media));
  const QStringList first = mirror();
  await(apply(albums, marks, media));
  // Equal rowids matter as much as equal values: a delete followed by an insert could keep the
  // values and still change the row's identity.
  EXPECT_EQ(mirror(), first);

  EXPECT_EQ(first, QStringList({
                       "1|c1|live|1700000000123|-180|4032|3024|NULL|image/"
                       "heic|IMG_1.HEIC|2000000|900000|20000|NULL|"
                       R"({"dev-b":{"has":true,"hlc":"h2"},"dev-a":{"has":false,"hlc":"h1"}})"
                       "|1700000100000|user|none|h1|0",
                       // Known only from presence: neutral values.
                       "2|c2|photo|0|NULL|0|0|NULL|||0|NULL|NULL|NULL|{}|NULL|NULL|none||0",
                       "1|favorite|c1|h3|1",
                       "2|album_item|u1:c1|h4|0",
                       "1|u1|Trip|c1|2|h5|0",
                       "2|u2||NULL|0|h6|1",
                   }));

  // A later record of the same key takes every written value.
  auto deleted = mediaState("c1", "h9");
  deleted.deleted = true;
  // Rowid 1 survives the new timestamp and deleted flag, so the existing row is updated in place.
  // The kind remains live because the record still carries its media.
  await(apply({}, {}, {deleted}));
  EXPECT_EQ(
      raw->one("SELECT rowid, hlc, deleted, kind FROM cloud_media_model WHERE content_id = 'c1'"),
      "1|h9|1|live");
}

TEST_F(CloudCatalogTest, AFailingWriteInTheMiddleLeavesAllThreeTablesAsTheyWere) {
  await(apply({{"u1", "h1", CatalogAlbum{"A", std::nullopt, 0}, false}},
              {{"hidden", {{"c0", {"h1", true}}}}}, {mediaState("c0", "h1")}));
  const QStringList before = mirror();
  // Created through the direct connection but stored in the file's schema, so the worker's
  // connection obeys it as well; a TEMP trigger would act only on the connection that made it.
  raw->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON cloud_mark_model WHEN NEW.content_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The batch would delete album u1, add a mark for c1, move c0 to h2 and add c1. Only the mark
  // for bad is refused, yet none of the other changes may remain, so the three tables must be
  // written in one transaction.
  EXPECT_THROW(await(apply({{"u1", "h2", std::nullopt, true}},
                           {{"favorite", {{"c1", {"h2", true}}, {"bad", {"h2", true}}}}},
                           {mediaState("c0", "h2"), mediaState("c1", "h2")})),
               DatabaseException);
  EXPECT_EQ(mirror(), before);
}

TEST_F(CloudCatalogTest, NothingToApplyTouchesNoDatabaseAndNoWatcher) {
  auto watched =
      db.watch({"cloud_media_model", "cloud_mark_model", "cloud_album_model"}, [](Session& s) {
        return s.selectValue("SELECT count(*) FROM cloud_media_model")->toInteger();
      });
  int runs = 0;
  auto subscription = watched.results().listen([&](qint64) { ++runs; });
  // Waits for the watch's initial result before the trace hook is set; otherwise that first query
  // could end up in the log and look like a statement of the empty apply.
  ASSERT_TRUE(spinUntil([&] { return runs == 1; }));
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  // The marks map itself is not empty: it has the entity favorite with no marks under it. That has
  // to count as nothing to apply, too.
  await(apply({}, {{"favorite", {}}}, {}));
  spin(50);
  EXPECT_EQ(log.take(), QStringList());
  EXPECT_EQ(runs, 1);
}

TEST_F(CloudCatalogTest, FingerprintsAreReadAndDeletedInSlicesOfFiveHundred) {
  // One explicit transaction around the 1,001 inserts avoids a separate commit for each row.
  raw->exec("BEGIN");
  for (int i = 0; i < 1001; ++i) {
    // No columns are named, so the seven values must match the table's columns in number and
    // order. Row 0 alone fills the two nullable ones, which lets the reads below cover both a
    // value and NULL.
    raw->exec("INSERT INTO media_fingerprint_model VALUES ('f:" + std::to_string(i) +
              "', 10, 20, 'c" + std::to_string(i) + "', " + (i == 0 ? "'p0', 5" : "NULL, NULL") +
              ", 30)");
  }
  raw->exec("COMMIT");
  EXPECT_EQ(await(store.cloud.queryFingerprint("f:0")),
            (MediaFingerprint{"f:0", 10, 20, "c0", QString("p0"), 5, 30}));
  EXPECT_EQ(await(store.cloud.queryFingerprint("f:1")),
            (MediaFingerprint{"f:1", 10, 20, "c1", std::nullopt, std::nullopt, 30}));
  EXPECT_EQ(await(store.cloud.queryFingerprint("f:none")), std::nullopt);

  auto watched = db.watch({"media_fingerprint_model"}, [](Session& s) {
    return s.selectValue("SELECT count(*) FROM media_fingerprint_model")->toInteger();
  });
  std::vector<qint64> counts;
  auto subscription = watched.results().listen([&](qint64 n) { counts.push_back(n); });
  ASSERT_TRUE(spinUntil([&] { return counts.size() == 1; }));

  // Ids without a row remove nothing and wake no watcher.
  await(store.cloud.deleteFingerprints({"f:none", "f:other"}));
  // Gives an unwanted notification time to arrive before the count is compared.
  spin(50);
  EXPECT_EQ(counts.size(), 1u);

  QStringList ids;
  for (int i = 0; i < 1001; ++i) ids << QStringLiteral("f:%1").arg(i);
  StatementLog log;
  await(db.setTraceHook(log.hook()));
  await(store.cloud.deleteFingerprints(ids));
  QList<qsizetype> sizes;
  for (const QString& sql : log.take()) {
    // The slices are not wrapped in one explicit transaction, so a watcher may see counts between
    // 1,001 and 0. That is why the last check waits for the latest count to be 0 instead of
    // expecting exactly one more result.
    EXPECT_FALSE(sql.startsWith("BEGIN"));
    if (sql.startsWith("DELETE")) sizes << sql.count(u'?');
  }
  // 1,001 ids are two full slices of 500 and a last one of 1, the smallest remainder that still
  // needs its own statement.
  EXPECT_EQ(sizes, QList<qsizetype>({500, 500, 1}));
  ASSERT_TRUE(spinUntil([&] { return counts.back() == 0; }));
}

TEST_F(CloudCatalogTest, UnknownEnumerationNamesReadAsEachReadersFallback) {
  // Row a has an unknown kind and state, b a kind with its type name in front, c an unknown reason
  // on an excluded item, and d and e a reason on items that are not excluded.
  raw->exec(
      R"(INSERT INTO backup_queue_model (asset_id, kind, state, reason, priority, updated_at) VALUES
      ('a', 'gif', 'exploded', NULL, 0, 0),
      ('b', 'CloudMediaKind.video', 'excluded', 'videos', 0, 0),
      ('c', 'live', 'excluded', 'mystery', 0, 0),
      ('d', 'photo', 'failed', 'videos', 0, 0),
      ('e', 'video', 'budgetWait', 'quotaFull', 0, 0))");
  raw->exec(
      R"(INSERT INTO cloud_media_model (content_id, kind, taken_at, mime, name, size, hlc, trashed_by) VALUES
      ('m1', 'panorama', 0, '', '', 0, '', 'robot'), ('m2', 'video', 0, '', '', 0, '', 'presence'))");
  const auto queue = await(db.run([](Session& s) {
    return s.selectRows<BackupQueueModelData>("SELECT * FROM backup_queue_model ORDER BY asset_id");
  }));
  // Must be an ASSERT: the loop below indexes expected by the size of queue, and expected has
  // exactly five entries.
  ASSERT_EQ(queue.size(), 5u);
  struct Expect {
    CloudMediaKind kind;
    BackupItemState state;
    std::optional<BackupExclusion> exclusion;
  };
  // In asset_id order, like the query. An unknown kind falls back to photo and an unknown state to
  // failed, while an exclusion is reported only if the state is excluded and the reason is known.
  const Expect expected[] = {
      {CloudMediaKind::photo, BackupItemState::failed, std::nullopt},
      {CloudMediaKind::video, BackupItemState::excluded, BackupExclusion::videos},
      {CloudMediaKind::live, BackupItemState::excluded, std::nullopt},
      {CloudMediaKind::photo, BackupItemState::failed, std::nullopt},  // a reason, but not excluded
      {CloudMediaKind::video, BackupItemState::budgetWait, std::nullopt},
  };
  for (std::size_t i = 0; i < queue.size(); ++i) {
    EXPECT_EQ(backupItemKind(queue[i]), expected[i].kind) << i;
    EXPECT_EQ(backupItemState(queue[i]), expected[i].state) << i;
    EXPECT_EQ(backupItemExclusion(queue[i]), expected[i].exclusion) << i;
  }
  EXPECT_TRUE(isActiveQueueState(backupItemState(queue[4])));
  const auto media = await(db.run([](Session& s) {
    return s.selectRows<CloudMediaModelData>("SELECT * FROM cloud_media_model ORDER BY content_id");
  }));
  // The row with panorama and robot shows the two kinds of fallback: the kind has a default value,
  // whereas an unknown trashed_by reads as no value.
  EXPECT_EQ(cloudMediaKind(media.at(0)), CloudMediaKind::photo);
  EXPECT_EQ(cloudMediaTrashedBy(media.at(0)), std::nullopt);
  EXPECT_EQ(cloudMediaTrashedBy(media.at(1)), TrashedBy::presence);
}

TEST_F(CloudCatalogTest, CompanionsAreCheckedAndTakeTheirDefaults) {
  CloudMarkModelCompanion mark;
  mark.entity = QString("hidden");
  mark.contentId = QString("c1");
  mark.hlc = QString("h");
  try {
    // The missing field is reported by the companion's own check as InvalidDataException, not as a
    // DatabaseException from a constraint, so the report can name the field.
    await(db.run([mark](Session& s) { return s.insert(mark); }));
    ADD_FAILURE() << "a mark without present was stored";
  } catch (const InvalidDataException& e) {
    EXPECT_EQ(
        e.reports(),
        (std::vector<IntegrityReport>{{"present", "This value was required, but isn't present"}}));
  }

  CloudMediaModelCompanion media;
  media.contentId = QString("c1");
  media.kind = QString("photo");
  media.takenAt = 1;
  media.mime = QString("image/jpeg");
  media.name = QString("a.jpg");
  media.size = 3;
  media.hlc = QString("h");
  await(db.run([media](Session& s) { return s.insert(media); }));
  EXPECT_EQ(raw->one("SELECT deleted, width, height, presence_json, enc FROM cloud_media_model"),
            "0|0|0|{}|none");
  // Raw SQL skips the companion's checks, so here the database itself has to refuse a boolean
  // other than 0 or 1.
  EXPECT_THROW(await(db.run([](Session& s) {
                 return s.execute("UPDATE cloud_media_model SET deleted = 2");
               })),
               DatabaseException);

  // The single state row: written twice, one row with the second write's values.
  for (const QString& owner : {QString("user-1"), QString("user-2")}) {
    CatalogStateModelCompanion state;
    state.id = 1;
    state.ownerUserId = owner;
    state.updatedAt = 5;
    // Both passes use id 1, so the second must overwrite the owner instead of failing on the key.
    // The pending changes are never set and read back as an empty JSON array.
    await(db.run([state](Session& s) { return s.upsert(state); }));
  }
  EXPECT_EQ(raw->rows("SELECT id, owner_user_id, pending_changes_json FROM catalog_state_model"),
            QStringList({"1|user-2|[]"}));
}

TEST(CatalogJsonTest, ColumnsAreCompactWithKeysInTheirGivenOrder) {
  const PresenceMap presence = {{"dev-b", {true, "h2"}}, {"dev-a", {false, "h1"}}};
  const QString presenceText =
      R"({"dev-b":{"has":true,"hlc":"h2"},"dev-a":{"has":false,"hlc":"h1"}})";
  EXPECT_EQ(encodePresenceJson(presence), presenceText);
  // The map must keep insertion order, since dev-b has to stay ahead of dev-a for the encoded text
  // to match.
  EXPECT_EQ(decodePresenceJson(presenceText), presence);
  EXPECT_EQ(encodePresenceJson({}), "{}");

  // A put carries data but no device or presence flag, and the presence entry below is the
  // reverse. Unset optionals are left out of the text, not written as null.
  CatalogEntry put{CatalogOp::put,
                   "media",
                   "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
                   "h1",
                   vellora::kit::JsonObject{{"takenAt", 1}, {"size", 2}, {"mime", "image/jpeg"}},
                   std::nullopt,
                   std::nullopt};
  CatalogEntry mark{CatalogOp::presence,
                    "media",
                    "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
                    "h2",
                    std::nullopt,
                    QString("dev-a"),
                    false};
  const QString entries =
      R"([{"op":"put","entity":"media","key":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","hlc":"h1","data":{"takenAt":1,"size":2,"mime":"image/jpeg"}},)"
      R"({"op":"presence","entity":"media","key":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","hlc":"h2","device":"dev-a","has":false}])";
  EXPECT_EQ(encodeCatalogEntries({put, mark}), entries);
  EXPECT_EQ(decodeCatalogEntries(entries), (std::vector<CatalogEntry>{put, mark}));
  // Round trip byte for byte: the data object keeps its member order.
  EXPECT_EQ(encodeCatalogEntries(decodeCatalogEntries(entries)), entries);

  const std::vector<TrashRequest> trash = {
      {{"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc", "c2"}, 10, {put}}};
  const QString trashText =
      R"([{"content_ids":["cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","c2"],"bytes":10,"entries":[{"op":"put","entity":"media","key":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","hlc":"h1",)"
      R"("data":{"takenAt":1,"size":2,"mime":"image/jpeg"}}]}])";
  EXPECT_EQ(encodePendingTrashJson(trash), trashText);
  EXPECT_EQ(decodePendingTrashJson(trashText), trash);
  // An empty list becomes no value, which a nullable column can store as NULL; an empty presence
  // map above is written as {} instead.
  EXPECT_EQ(encodePendingTrashJson({}), std::nullopt);

  EXPECT_EQ(encodePartsJson({{1, "e1"}, {2, "e2"}}),
            QString(R"([{"n":1,"etag":"e1"},{"n":2,"etag":"e2"}])"));
  EXPECT_EQ(encodePartsJson({}), std::nullopt);
  // The names come out sorted and without repeats: t, o, s, o becomes o, s, t, so the text does
  // not depend on the order of the input.
  EXPECT_EQ(encodeUploadedJson({"t", "o", "s", "o"}), QString(R"(["o","s","t"])"));
  EXPECT_EQ(encodeUploadedJson({}), std::nullopt);
}

TEST(CatalogJsonTest, ReadersSkipWhatDoesNotFitAndRefuseWhatIsNotJson) {
  // Only the first element fits. The second is not an object, the third has its number as a
  // string, and the fourth has no number.
  EXPECT_EQ(decodePartsJson(QString(R"([{"n":1,"etag":"x"},5,{"n":"2","etag":"y"},{"etag":"z"}])")),
            (std::vector<UploadedPart>{{1, "x"}}));
  EXPECT_TRUE(decodePartsJson(QString(R"({"n":1})")).empty());
  EXPECT_TRUE(decodePartsJson(std::nullopt).empty());
  EXPECT_EQ(decodeUploadedJson(QString(R"(["o",1,null,"t"])")), QStringList({"o", "t"}));
  // Entry a is skipped because 1 is not a boolean, and b because it has no timestamp; c alone is
  // kept.
  EXPECT_EQ(decodePresenceJson(
                R"({"a":{"has":1,"hlc":"h"},"b":{"has":true},"c":{"has":false,"hlc":"h3"}})"),
            (PresenceMap{{"c", {false, "h3"}}}));
  // Valid JSON of the wrong shape reads as empty, in contrast to malformed text, which throws
  // below.
  EXPECT_TRUE(decodePresenceJson("[]").empty());
  EXPECT_EQ(
      decodeCatalogEntries(R"([{"op":"move","entity":"media","key":"k","hlc":"h"},7])").size(), 0u);
  EXPECT_THROW(decodePresenceJson("not json"), JsonFormatException);
  EXPECT_THROW(decodeUploadedJson(QString("[\"o\",")), JsonFormatException);
}

TEST(HlcTimestampTest, TextFormPadsAndParsesBack) {
  const HlcTimestamp stamp{1'700'000'000'123, 10, "0123456789abcdef0123456789abcdef"};
  // The time is padded to 13 decimal digits and the counter is written as four hexadecimal digits,
  // so 10 becomes 000a.
  EXPECT_EQ(stamp.toString(), "1700000000123-000a-0123456789abcdef0123456789abcdef");
  EXPECT_EQ(HlcTimestamp::parse(stamp.toString()), stamp);
  EXPECT_EQ(HlcTimestamp({5, 0, "0123456789abcdef0123456789abcdef"}).toString().left(13),
            "0000000000005");
  // The time decides first: 5 sorts before 6 even though its counter and last part are the larger
  // ones.
  EXPECT_LT((HlcTimestamp{5, 0xff, "f"}), (HlcTimestamp{6, 0, "0"}));
  EXPECT_EQ(HlcTimestamp::parse(u"1700000000123-000a-short"), std::nullopt);
}

}  // namespace
