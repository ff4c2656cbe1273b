/*
 * Checks how catalog records are read from JSON and written back, and how keys and ids are formed.
 * Most tests parse a text through json or object, hand it to one reader and compare the result
 * with an expected value or with nullopt; the written form is compared as exact text, so the order
 * of members counts too. Readers differ in strictness: some members have a fallback, while others
 * make the whole record unreadable.
 */
#include "app/backup/api/media_requests.h"
#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/database/catalog_json.h"
#include "app/database/json_reader.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::backup;
using database::CatalogEntry;
using database::CatalogOp;

namespace {

// Sixty-four lower-case hex digits, the form of a valid content id; the tests derive wrong ones
// from it with toUpper.
const QString kId = QString(64, 'a');

kit::JsonValue json(const QString& text) {
  return database::parseJson(text);
}

// For texts known to be objects. A case such as "[]" has to go through json, because std::get
// would throw here.
kit::JsonObject object(const QString& text) {
  return std::get<kit::JsonObject>(json(text).data());
}

TEST(CatalogEntryTest, ReadsOnlyWellFormedEntries) {
  // The members shared by the media rows, without braces, so that a row adds just the operation
  // and what belongs to it.
  const QString media = "\"entity\":\"media\",\"key\":\"" + kId + "\",\"hlc\":\"h\"";
  struct Case {
    QString text;
    bool valid;
  };
  // A put needs an object as data. A presence needs a text device and a true bool, and is refused
  // for an album. An unknown entity such as "gadget" is kept, but an unknown operation is not.
  const Case cases[] = {
      {"{\"op\":\"del\"," + media + ",\"data\":{\"x\":1}}", true},
      {"{\"op\":\"put\"," + media + ",\"data\":{}}", true},
      {"{\"op\":\"put\"," + media + ",\"data\":[]}", false},
      {"{\"op\":\"put\"," + media + "}", false},
      {"{\"op\":\"presence\"," + media + ",\"device\":\"d\",\"has\":true}", true},
      {"{\"op\":\"presence\"," + media + ",\"device\":\"d\",\"has\":\"true\"}", false},
      {"{\"op\":\"presence\"," + media + ",\"has\":false}", false},
      {R"({"op":"presence","entity":"album","key":"k","hlc":"h","device":"d","has":true})", false},
      {R"({"op":"put","entity":"favorite","key":"k","hlc":"h","data":{}})", true},
      {R"({"op":"put","entity":"gadget","key":"k","hlc":"h","data":{}})", true},
      {R"({"op":"put","entity":"favorite","key":"","hlc":"h","data":{}})", false},
      {R"({"op":"CatalogOp.put","entity":"favorite","key":"k","hlc":"h","data":{}})", false},
      {R"({"op":"move","entity":"favorite","key":"k","hlc":"h"})", false},
      {R"({"op":"del","entity":"favorite","key":"k"})", false},
      {R"({"op":"del","entity":1,"key":"k","hlc":"h"})", false},
      // A media key that is no content id never reaches object keys or file names.
      {R"({"op":"del","entity":"media","key":"../x","hlc":"h"})", false},
      {"{\"op\":\"del\",\"entity\":\"media\",\"key\":\"" + kId.toUpper() + "\",\"hlc\":\"h\"}",
       false},
      {"[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(CatalogEntry::fromJson(json(c.text)).has_value(), c.valid);
  }
  // Relies on the first row being the del with data: the data is dropped on reading, so the text
  // written back has none.
  const auto tomb = CatalogEntry::fromJson(json(cases[0].text));
  EXPECT_FALSE(tomb->data.has_value());
  EXPECT_EQ(kit::encodeJson(tomb->toJson()), "{\"op\":\"del\"," + media + "}");
}

TEST(CatalogEntryTest, EveryFormRoundTrips) {
  // Covers put, del and presence and several key forms. The empty object as data must come back as
  // an empty object and not as missing data.
  const std::vector<CatalogEntry> entries = {
      {CatalogOp::put, "media", kId, "h1", object(R"({"kind":"photo"})"), {}, {}},
      {CatalogOp::del, "album", "0123456789abcdef0123456789abcdef", "h2", {}, {}, {}},
      {CatalogOp::put, "album_item", "u:" + kId, "h3", kit::JsonObject{}, {}, {}},
      {CatalogOp::presence, "media", kId, "h4", {}, QString("dev"), false},
      {CatalogOp::put, "hidden", kId, "h5", kit::JsonObject{}, {}, {}},
  };
  for (const CatalogEntry& e : entries) {
    EXPECT_EQ(CatalogEntry::fromJson(json(kit::encodeJson(e.toJson()))), e);
  }
  // A false "has" is written out and not left away, since a presence without it would be refused
  // on reading.
  EXPECT_EQ(kit::encodeJson(entries[3].toJson()),
            "{\"op\":\"presence\",\"entity\":\"media\",\"key\":\"" + kId +
                "\",\"hlc\":\"h4\",\"device\":\"dev\",\"has\":false}");
}

TEST(CatalogMediaTest, WritesInOrderAndReadsWithFallbacks) {
  // The members left unset here show how absence is written: durationMs and others become null,
  // while tzOffsetMin is missing from the text altogether.
  CatalogMedia m;
  m.kind = database::CloudMediaKind::video;
  m.takenAt = 5;
  m.width = 2;
  m.height = 3;
  m.mime = "video/mp4";
  m.name = "a.mp4";
  m.size = 9;
  m.trashedBy = database::TrashedBy::presence;
  EXPECT_EQ(
      kit::encodeJson(catalogMediaToJson(m)),
      R"({"kind":"video","takenAt":5,"width":2,"height":3,"durationMs":null,"mime":"video/mp4","name":"a.mp4","size":9,"pairSize":null,"thumb":null,"screen":null,"trashedAt":null,"trashedBy":"presence","enc":"none"})");
  // Fills in the members left empty above, so the round trip also covers the optional ones, with a
  // negative offset among them.
  m.tzOffsetMin = -180;
  m.durationMs = 1000;
  m.pairSize = 1;
  m.thumb = 2;
  m.screen = 3;
  m.trashedAt = 4;
  EXPECT_EQ(catalogMediaFromJson(catalogMediaToJson(m)), m);

  struct Case {
    const char* text;
    std::optional<CatalogMedia> expected;
  };
  // What a reader should return when just the three required members are usable; the rest keeps
  // its defaults.
  CatalogMedia base;
  base.takenAt = 1;
  base.mime = "image/jpeg";
  base.size = 2;
  // takenAt, size and mime decide whether the record is readable, and 1.5 or "2" will not do for
  // the numbers. In the last row kind, width, name, enc and trashedBy are all unusable, yet it
  // equals the bare record; "User" fails for its capital letter.
  const Case cases[] = {
      {R"({"takenAt":1,"size":2,"mime":"image/jpeg"})", base},
      {R"({"takenAt":1,"size":2})", std::nullopt},
      {R"({"takenAt":1.5,"size":2,"mime":"image/jpeg"})", std::nullopt},
      {R"({"takenAt":1,"size":"2","mime":"image/jpeg"})", std::nullopt},
      {R"({"kind":"hologram","width":"wide","name":7,"enc":null,"trashedBy":"User","takenAt":1,"size":2,"mime":"image/jpeg"})",
       base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(catalogMediaFromJson(object(c.text)), c.expected);
  }

  // The new values come as callables so that clearing a member differs from leaving it alone: a
  // callable returning an empty optional clears it, and one not passed keeps the old value, as the
  // plain copy below shows.
  const CatalogMedia restored = copyCatalogMedia(
      m, [] { return std::optional<qint64>(); },
      [] { return std::optional<database::TrashedBy>(); });
  EXPECT_EQ(restored.trashedAt, std::nullopt);
  EXPECT_EQ(restored.trashedBy, std::nullopt);
  EXPECT_EQ(copyCatalogMedia(m), m);
}

TEST(CatalogAlbumTest, ReadsNamesCoversAndPositions) {
  struct Case {
    QString text;
    std::optional<CatalogAlbum> expected;
  };
  // Fifty-nine letters and one emoji are 60 characters but 61 UTF-16 units, so a limit measured
  // with QString's size would refuse this name.
  const QString sixty = QString(59, 'x') + QString::fromUcs4(U"\U0001F600");
  // The name is trimmed before it is judged, so blanks alone make no album. A position of -4 or
  // "1" falls back to 0, but a cover that is neither null nor a valid id refuses the whole album.
  const Case cases[] = {
      {R"({"name":"  Trip  ","cover":null,"position":3})", CatalogAlbum{"Trip", {}, 3}},
      {"{\"name\":\"" + sixty + "\",\"position\":-4}", CatalogAlbum{sixty, {}, 0}},
      {"{\"name\":\"" + sixty + "x\"}", std::nullopt},
      {R"({"name":"   "})", std::nullopt},
      {R"({"name":5})", std::nullopt},
      {"{\"name\":\"A\",\"cover\":\"" + kId + "\",\"position\":\"1\"}", CatalogAlbum{"A", kId, 0}},
      {"{\"name\":\"A\",\"cover\":\"" + kId.toUpper() + "\"}", std::nullopt},
      {R"({"name":"A","cover":7})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(catalogAlbumFromJson(object(c.text)), c.expected);
  }
  EXPECT_EQ(kit::encodeJson(catalogAlbumToJson(CatalogAlbum{"A", {}, 2})),
            R"({"name":"A","cover":null,"position":2})");
}

TEST(TrashRequestTest, ReadsRequestsAndDropsTheUnreadable) {
  const QString entry =
      "{\"op\":\"put\",\"entity\":\"media\",\"key\":\"" + kId + "\",\"hlc\":\"h\",\"data\":{}}";
  // In the first element the id 3 is dropped, the text "9" gives 0 bytes and one of three entries
  // survives. The other three elements are dropped whole: one has no text id, one has the
  // malformed id "a", and the last is no object.
  const QString text = "[{\"content_ids\":[\"" + kId + "\",3],\"bytes\":\"9\",\"entries\":[" +
                       entry + ",{\"op\":\"x\"},5]}," + R"({"content_ids":[1],"entries":[]},)" +
                       R"({"content_ids":["a"],"bytes":4},7])";
  const auto requests = database::decodePendingTrashJson(text);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].contentIds, QStringList{kId});
  EXPECT_EQ(requests[0].bytes, 0);
  ASSERT_EQ(requests[0].entries.size(), 1u);
  // Compares the cleaned list with itself after a round trip, not with the original text, which
  // held more.
  EXPECT_EQ(database::decodePendingTrashJson(database::encodePendingTrashJson(requests)), requests);
  // No stored value and a value that is not a list both mean that nothing is pending, not an
  // error.
  EXPECT_TRUE(database::decodePendingTrashJson(std::nullopt).empty());
  EXPECT_TRUE(database::decodePendingTrashJson(QString("{}")).empty());
}

TEST(CatalogKeysTest, ShardsAndObjectKeys) {
  // The first character decides, read as a hex digit in either case: "F1" gives 15. The prefixed
  // id lands in 12 because of its "c", not in 10 for the "a" that follows. No hex digit or an
  // empty key gives 0.
  const std::pair<QString, int> shards[] = {{"F1", 15}, {"f", 15}, {"9z", 9}, {"c:" + kId, 12},
                                            {"x1", 0},  {"", 0},   {"A", 10}};
  for (const auto& [key, shard] : shards) EXPECT_EQ(shardOfKey(key), shard) << key.toStdString();
  // The shard appears in the key as one lower-case hex digit, 15 as "f", which is why 16 and -1
  // are refused below.
  EXPECT_EQ(shardObjectKey("p/", "b1", 15), "p/c/b/b1/f.json.gz");
  EXPECT_EQ(shardObjectKey("p/", "b1", 0), "p/c/b/b1/0.json.gz");
  EXPECT_THROW(shardObjectKey("p/", "b1", 16), std::out_of_range);
  EXPECT_THROW(shardObjectKey("p/", "b1", -1), std::out_of_range);
  EXPECT_EQ(sliceObjectKey("p/", "d7"), "p/c/d/d7.json.gz");
  EXPECT_EQ(cloudItemKey(kId), "c:" + kId);
}

TEST(CatalogKeysTest, ContentIdChecksAndDescriptors) {
  // Turns the outcome into one text, so the argument name and the message are compared together.
  // Other exception types are not caught and fail the test.
  const auto messageOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const CatalogArgumentError& e) {
      return e.name() + ": " + e.message();
    }
    return QString("no error");
  };
  EXPECT_EQ(messageOf([] { checkContentIds(QStringList(501, kId), 500); }),
            "contentIds: de 1 a 500");
  EXPECT_EQ(messageOf([] { checkContentIds({}, 500); }), "contentIds: de 1 a 500");
  // One wrong id among good ones is enough to refuse the list.
  EXPECT_EQ(messageOf([] {
              checkContentIds({kId, kId.toUpper()}, 500);
            }),
            "contentIds: o SHA-256 em 64 hexadecimais minúsculos");
  // Exactly 500 passes, and the ids are all equal, so duplicates are not refused here.
  EXPECT_EQ(messageOf([] { checkContentIds(QStringList(500, kId), 500); }), "no error");
  EXPECT_THROW(ContentDescriptor("../x", {1, "image/jpeg", {}}), MediaArgumentError);

  // The original's digest is the content id itself: never repeated as "sha256".
  const ContentDescriptor d(kId, {10, "image/heic", QString(64, 'b')},
                            {{MediaObjectKind::thumbnail, {2, "image/jpeg", QString(64, 'c')}},
                             {MediaObjectKind::screen, {3, "image/jpeg", {}}}});
  // The original was given a digest of "b" digits that must not show up under "o". The thumbnail
  // writes its own, and the screen image, which has none, leaves the member out instead of writing
  // null.
  EXPECT_EQ(kit::encodeJson(d.toJson()),
            "{\"content_id\":\"" + kId +
                "\",\"objects\":{\"o\":{\"size\":10,\"mime\":\"image/heic\"},\"t\":{\"size\":2,"
                "\"mime\":\"image/jpeg\",\"sha256\":\"" +
                QString(64, 'c') + "\"},\"s\":{\"size\":3,\"mime\":\"image/jpeg\"}}}");
}

}  // namespace
