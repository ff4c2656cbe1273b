/*
 * Feeds small JSON values to the field readers and checks that a value of the wrong shape is
 * refused with a SyncNetworkException whose reason is "bad_response". In the first test a table
 * row holds the JSON text and a call to one reader; answerOf parses the text, the call runs on the
 * result, and isBadResponse turns the refusal into a bool that is compared with the row's flag.
 * The other two tests build their values directly and check the rules for transfer addresses and
 * batch ids.
 */
#include "app/backup/api/media_json_fields.h"
#include "app/database/json_reader.h"
#include "app/sync/cloud_exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace vellora;
using namespace vellora::backup;

namespace {

// The text must hold an object at the top level: std::get throws std::bad_variant_access for
// another kind of value, which fails the test before a reader runs.
kit::JsonObject answerOf(const char* json) {
  return std::get<kit::JsonObject>(database::parseJson(QString::fromUtf8(json)).data());
}

// Tells a refused answer from other failures. A different exception type passes through and fails
// the test, while a network exception with another reason gives false, just like a normal return.
bool isBadResponse(const std::function<void()>& read) {
  try {
    read();
  } catch (const sync::SyncNetworkException& error) {
    return error.reason() == "bad_response";
  }
  return false;
}

struct ReaderCase {
  const char* name;
  const char* json;
  // In accepted rows the call also checks the value that was read; in refused rows the result is
  // dropped, since the exception is the point.
  std::function<void(const kit::JsonObject&)> read;
  bool accepted;
};

TEST(MediaJsonFieldsTest, ReadersAcceptTheirTypeOnly) {
  using O = const kit::JsonObject&;
  // Numbers are judged by how they are written: 1.0 and 1e3 are whole in value but refused as
  // integers. For the optional reader a null gives nullopt, while a missing member is still an
  // error.
  const std::vector<ReaderCase> cases = {
      {"text", R"({"v":"a"})", [](O o) { EXPECT_EQ(readStringField(o, u"v"), "a"); }, true},
      {"text missing", R"({"w":"a"})", [](O o) { readStringField(o, u"v"); }, false},
      {"text as number", R"({"v":1})", [](O o) { readStringField(o, u"v"); }, false},
      {"integer", R"({"v":-12})", [](O o) { EXPECT_EQ(readIntField(o, u"v"), -12); }, true},
      {"integer with a point", R"({"v":1.0})", [](O o) { readIntField(o, u"v"); }, false},
      {"integer with an exponent", R"({"v":1e3})", [](O o) { readIntField(o, u"v"); }, false},
      {"integer as text", R"({"v":"1"})", [](O o) { readIntField(o, u"v"); }, false},
      {"optional null", R"({"v":null})",
       [](O o) { EXPECT_EQ(readOptionalIntField(o, u"v"), std::nullopt); }, true},
      {"optional value", R"({"v":4})", [](O o) { EXPECT_EQ(readOptionalIntField(o, u"v"), 4); },
       true},
      {"optional missing", R"({})", [](O o) { readOptionalIntField(o, u"v"); }, false},
      {"optional text", R"({"v":"4"})", [](O o) { readOptionalIntField(o, u"v"); }, false},
      {"bool", R"({"v":false})", [](O o) { EXPECT_FALSE(readBoolField(o, u"v")); }, true},
      {"bool as 0", R"({"v":0})", [](O o) { readBoolField(o, u"v"); }, false},
      {"list", R"({"v":[1,"a"]})", [](O o) { EXPECT_EQ(readListField(o, u"v").size(), 2u); }, true},
      {"list as object", R"({"v":{}})", [](O o) { readListField(o, u"v"); }, false},
      {"text list", R"({"v":["a","b"]})",
       [](O o) {
         EXPECT_EQ(readStringListField(o, u"v"), QStringList({"a", "b"}));
       },
       true},
      {"text list with a number", R"({"v":["a",2]})", [](O o) { readStringListField(o, u"v"); },
       false},
      {"map", R"({"v":{"a":1}})", [](O o) { EXPECT_FALSE(readMapField(o, u"v").isEmpty()); }, true},
      {"map as list", R"({"v":[]})", [](O o) { readMapField(o, u"v"); }, false},
      {"url", R"({"v":"https://h.test/p?q=1"})",
       [](O o) { EXPECT_EQ(readUrlField(o, u"v").host(), "h.test"); }, true},
      {"relative url", R"({"v":"/p/q"})", [](O o) { readUrlField(o, u"v"); }, false},
      {"url without host", R"({"v":"https:p"})", [](O o) { readUrlField(o, u"v"); }, false},
      {"url as number", R"({"v":5})", [](O o) { readUrlField(o, u"v"); }, false},
      {"epoch millis", R"({"v":1700000000000})",
       [](O o) {
         const QDateTime t = readEpochMillisField(o, u"v");
         EXPECT_EQ(t.toMSecsSinceEpoch(), 1'700'000'000'000);
         // Equal instants can carry different offsets, so the zero offset is checked apart from
         // the milliseconds.
         EXPECT_EQ(t.offsetFromUtc(), 0);
       },
       true},
      {"epoch millis as double", R"({"v":1.7e12})", [](O o) { readEpochMillisField(o, u"v"); },
       false},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const kit::JsonObject answer = answerOf(c.json);
    // The flag is negated because isBadResponse is true for a refusal: an accepted row expects
    // false.
    EXPECT_EQ(isBadResponse([&] { c.read(answer); }), !c.accepted);
  }
}

TEST(MediaJsonFieldsTest, TransferUrlsAreHttpsOrLoopbackHttp) {
  // The upper-case scheme shows that its case does not matter. Plain http passes here just for
  // loopback hosts, by name, IPv4 or IPv6.
  for (const char* ok : {"https://store.example/x", "HTTPS://store.example/x",
                         "http://127.0.0.1:9000/x", "http://localhost/x", "http://[::1]:1/x"}) {
    SCOPED_TRACE(ok);
    EXPECT_FALSE(isBadResponse([&] { checkTransferUrl(kit::JsonValue(ok)); }));
  }
  for (const char* bad : {"http://store.example/x", "http://10.0.0.1/x", "ftp://127.0.0.1/x",
                          "file:///etc/passwd", "/relative", "http://127.0.0.1.evil.test/x"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(isBadResponse([&] { checkTransferUrl(kit::JsonValue(bad)); }));
  }
}

TEST(MediaJsonFieldsTest, BatchIdsAre32LowerCaseHex) {
  const QString good(32, u'a');
  EXPECT_EQ(readBatchIdField(kit::JsonObject{{"batch_id", good}}), good);
  // Lengths 31 and 33 sit on both sides of the limit. The trailing newline catches a pattern whose
  // end anchor also matches before a final line break.
  for (const QString& bad :
       {QString("../x"), QString(32, u'A'), QString(31, u'a'), QString(33, u'a'), good + "\n"}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_TRUE(isBadResponse([&] { readBatchIdField(kit::JsonObject{{"batch_id", bad}}); }));
  }
  EXPECT_TRUE(isBadResponse([] { readBatchIdField(kit::JsonObject{{"batch_id", 5}}); }));
}

}  // namespace
