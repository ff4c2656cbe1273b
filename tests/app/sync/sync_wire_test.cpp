/*
 * Checks how the sync messages are read from and written to JSON, and the canonical text form.
 * Readers are strict where a required member is missing or has the wrong type, which throws
 * SyncWireFormatException, but lenient in two places: unusable entries of rejected are skipped,
 * and a list given as payload reads as no payload. Samples are written as text and parsed by
 * object() before a reader sees them. Written JSON is compared as exact text, so the order of
 * members counts.
 */
#include "app/sync/sync_wire.h"
#include "app/database/json_reader.h"
#include "app/sync/canonical_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace vellora;
using namespace vellora::sync;

namespace {

// A sample that is not an object makes std::get throw std::bad_variant_access. That is not a
// SyncWireFormatException, so a badly written sample cannot pass for an expected failure.
kit::JsonObject object(const char* text) {
  const kit::JsonValue value = database::parseJson(QString::fromUtf8(text));
  return std::get<kit::JsonObject>(value.data());
}

// rejected is JSON text pasted in as it is, so a case can supply a wrong type; an empty string
// leaves the member out altogether.
QString pushAnswer(const QString& rejected, bool withServerTime = true) {
  QString text = QStringLiteral(
      R"({"accepted_until_seq": 9007199254740993, "first_seq": 7, "max_schema_version": 1,)"
      R"( "replayed": false)");
  if (withServerTime) text += QStringLiteral(R"(, "server_time": 1700000000000)");
  if (!rejected.isEmpty()) text += QStringLiteral(R"(, "rejected": )") + rejected;
  return text + u'}';
}

TEST(SyncWireTest, PushAnswerRejectedIndexesComeOnlyFromObjectsWithIntegerIndex) {
  struct Case {
    QString rejected;
    std::vector<qint64> expected;
  };
  // In the first case the text index and the bare 5 are skipped, leaving 2. A missing member and
  // an object in place of the list both give no indexes. In the last case 1.5 and the entry
  // without index drop out, while 0 counts as an index like 4.
  const Case cases[] = {
      {R"([{"index": 2}, {"index": "3"}, 5])", {2}},
      {QString(), {}},
      {R"({"index": 1})", {}},
      {R"([{"index": 0}, {"index": 1.5}, {"other": 4}, {"index": 4}])", {0, 4}},
  };
  for (const Case& c : cases) {
    const PushResult result = PushResult::fromJson(object(pushAnswer(c.rejected).toUtf8()));
    EXPECT_EQ(result.rejected, c.expected) << c.rejected.toStdString();
    // This is 2^53 + 1, which a double would round to 9007199254740992.
    EXPECT_EQ(result.acceptedUntilSeq, 9007199254740993);  // exactly, not through a double
    EXPECT_EQ(result.firstSeq, 7);
  }
}

TEST(SyncWireTest, AnAnswerMissingOrMistypingAMemberFailsAsAWhole) {
  // Each read is wrapped in a lambda so that it throws inside EXPECT_THROW and not while the table
  // is being built.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"push without server_time",
       [] { PushResult::fromJson(object(pushAnswer({}, false).toUtf8())); }},
      {"push with a text first_seq",
       [] {
         PushResult::fromJson(object(R"({"accepted_until_seq": 1, "first_seq": "7",
             "max_schema_version": 1, "replayed": false, "server_time": 1})"));
       }},
      {"pull with a null change",
       [] {
         PullPage::fromJson(object(R"({"changes": [null], "next_cursor": 3, "has_more": false,
             "max_schema_version": 1})"));
       }},
      {"pull change without seq",
       [] {
         PullPage::fromJson(object(R"({"changes": [{"entity": "settings", "uid": "a",
             "hlc": "h", "deleted": false, "schema_version": 1, "payload": null,
             "device_id": "d"}], "next_cursor": 3, "has_more": false, "max_schema_version": 1})"));
       }},
      {"snapshot without next_after",
       [] {
         // next_after has to be present even on the last page, where it is null; leaving it out is
         // an error.
         SnapshotPage::fromJson(object(R"({"state": [], "has_more": false, "cursor": 1,
             "max_schema_version": 1})"));
       }},
      {"change with a number for deleted",
       [] {
         // The number 0 is not taken as false.
         SyncChange::fromJson(object(R"({"entity": "settings", "uid": "a", "hlc": "h",
             "deleted": 0, "schema_version": 1})"));
       }},
  };
  for (const auto& [name, read] : cases) {
    EXPECT_THROW(read(), SyncWireFormatException) << name;
  }
}

TEST(SyncWireTest, ChangeWritesANullPayloadAndReadsOnlyObjectPayloads) {
  // A deleted record has no payload, and that is written as an explicit null, not by leaving the
  // member out.
  SyncChange change{"settings", "theme", "0000000000005-00ff-" + QString(32, u'a'), true, 1, {}};
  EXPECT_EQ(kit::encodeJson(change.toJson()),
            QStringLiteral(R"({"entity":"settings","uid":"theme","hlc":"0000000000005-00ff-)") +
                QString(32, u'a') + R"(","deleted":true,"schema_version":1,"payload":null})");
  EXPECT_EQ(change.toString(), "SyncChange(settings:theme hlc=0000000000005-00ff-" +
                                   QString(32, u'a') + " deleted=true v1)");

  // Here a wrong type is no error: the list is dropped and the rest of the change is still read.
  const SyncChange listPayload = SyncChange::fromJson(object(
      R"({"entity": "settings", "uid": "a", "hlc": "h", "deleted": false, "schema_version": 1,
          "payload": [1, 2]})"));
  EXPECT_FALSE(listPayload.payload.has_value());

  SyncChange live{"settings", "theme", "h", false, 1, kit::JsonObject{{"v", "dark"}}};
  EXPECT_EQ(SyncChange::fromJson(live.toJson()), live);
}

TEST(SyncWireTest, PagesReadTheirRecords) {
  // seq and device_id stand beside the change's own members in one flat object; the reader splits
  // them into the outer record and its nested change.
  const PullPage pull = PullPage::fromJson(object(
      R"({"changes": [{"seq": 4, "device_id": "dev", "entity": "settings", "uid": "a",
          "hlc": "h", "deleted": false, "schema_version": 1, "payload": {"v": 1}}],
          "next_cursor": 4, "has_more": true, "max_schema_version": 1})"));
  ASSERT_EQ(pull.changes.size(), 1u);
  EXPECT_EQ(pull.changes[0].deviceId, "dev");
  EXPECT_EQ(canonicalJsonText(*pull.changes[0].change.payload), R"({"v":1})");
  EXPECT_EQ(pull.nextCursor, 4);
  EXPECT_TRUE(pull.hasMore);

  const SnapshotPage last = SnapshotPage::fromJson(object(
      R"({"state": [], "next_after": null, "has_more": false, "cursor": 12,
          "max_schema_version": 1})"));
  EXPECT_FALSE(last.nextAfter.has_value());
  const SnapshotPage more = SnapshotPage::fromJson(object(
      R"({"state": [], "next_after": "settings/k", "has_more": true, "cursor": 12,
          "max_schema_version": 2})"));
  EXPECT_EQ(more.nextAfter, QStringLiteral("settings/k"));
}

TEST(SyncWireTest, PushRequestKeepsTheChangesInOrder) {
  // b with h2 stands before a with h1, so sorting by uid or by hlc would show up in the text.
  PushRequest request{QString(32, u'f'),
                      41,
                      {{"settings", "b", "h2", false, 1, kit::JsonObject{{"v", true}}},
                       {"settings", "a", "h1", true, 1, {}}}};
  EXPECT_EQ(kit::encodeJson(request.toJson()),
            R"({"batch_id":")" + QString(32, u'f') +
                R"(","cursor":41,"changes":[{"entity":"settings","uid":"b","hlc":"h2",)"
                R"("deleted":false,"schema_version":1,"payload":{"v":true}},{"entity":"settings",)"
                R"("uid":"a","hlc":"h1","deleted":true,"schema_version":1,"payload":null}]})");
}

// Z is code unit 90, z is 122 and é is 233, which gives the order of the second expected text.
// Objects inside lists get sorted keys too, but list elements keep their places, so [2,1] stays as
// it is.
TEST(SyncWireTest, CanonicalTextSortsKeysAtEveryDepthAndKeepsListOrder) {
  EXPECT_EQ(canonicalJsonText(object(R"({"b": 1, "a": {"d": [2, 1], "c": null}})")),
            R"({"a":{"c":null,"d":[2,1]},"b":1})");
  // Code-unit order: upper case before lower case, "é" after "z"; escapes as the kit writes.
  EXPECT_EQ(canonicalJsonText(object(R"({"é": "\"x\"", "z": [{"b": 1.5, "a": "\n"}], "Z": 0})")),
            QString::fromUtf8(R"({"Z":0,"z":[{"a":"\n","b":1.5}],"é":"\"x\""})"));
  // The same content in another key order gives the same text.
  EXPECT_EQ(canonicalJsonText(object(R"({"x": {"q": 1, "p": 2}, "w": 3})")),
            canonicalJsonText(object(R"({"w": 3, "x": {"p": 2, "q": 1}})")));
}

}  // namespace
