/*
 * Pins down the exact text the JSON encoder produces: member order, number forms, escapes and the
 * values it refuses. Values are built as JsonObject, JsonArray or JsonValue, or converted from
 * QVariant, and then go through one of two writers, encodeJson for a QString and appendJsonUtf8
 * for bytes. The two writers must agree, so the UTF-8 one is checked against the other's output.
 */
#include "app/kit/base/json_text.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <limits>

namespace vellora::kit {
namespace {

// Window bounds as the shell stores them: members in this order, whatever their names sort to.
struct Bounds {
  double x, y, width, height;
  bool maximized;
  // Having toJson() is what lets a Bounds be passed to encodeJson or placed inside a JsonObject
  // directly. The double members keep a fraction even when whole, so 12 is written as 12.0,
  // whereas an integer 1 stays 1.
  JsonObject toJson() const {
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"maximized", maximized}};
  }
};

TEST(EncodeJsonTest, ObjectsKeepInsertionOrderWithoutWhitespace) {
  EXPECT_EQ(encodeJson(Bounds{12, 40.5, 1280, 820, false}),
            R"({"x":12.0,"y":40.5,"width":1280.0,"height":820.0,"maximized":false})");

  JsonObject replaced{{"b", 1}, {"a", 2}};
  // Inserting an existing name replaces its value but keeps its place: b stays ahead of a.
  replaced.insert("b", 3);
  EXPECT_EQ(encodeJson(replaced), R"({"b":3,"a":2})");

  const JsonObject nested{{"list", JsonArray{1, "two", nullptr, true, JsonArray{}}},
                          {"empty", JsonObject{}},
                          {"bounds", Bounds{0, 0, 1, 1, true}}};
  EXPECT_EQ(encodeJson(nested),
            R"({"list":[1,"two",null,true,[]],"empty":{},"bounds":{"x":0.0,"y":0.0,)"
            R"("width":1.0,"height":1.0,"maximized":true}})");
}

TEST(EncodeJsonTest, TextAndNumbersReadBackUnchanged) {
  const QString text = QString::fromUtf8("quote \" backslash \\ tab \t nl \n ctl \x01 é 日本 ") +
                       QString::fromUcs4(U"\U0001F600");
  // The last integer is 2^53 + 1, which a double cannot hold, so it comes out right only if
  // integers are not converted to double. The smallest qint64 has no positive counterpart in its
  // type, so negating it before writing would overflow. A lone surrogate is no valid character and
  // is written as an escape.
  const struct {
    JsonValue value;
    QString expected;
  } cases[] = {
      {text, QString::fromUtf8("\"quote \\\" backslash \\\\ tab \\t nl \\n ctl \\u0001 é 日本 ") +
                 QString::fromUcs4(U"\U0001F600") + "\""},
      {QString(QChar(0xD800)), R"("\ud800")"},
      {0.1, "0.1"},
      {-0.5, "-0.5"},
      {1e300, "1e+300"},
      {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
      {qint64{9007199254740993}, "9007199254740993"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeJson(c.value), c.expected);
  }
  // The text is JSON that a standard reader parses back to the same text.
  const QString encoded = encodeJson(JsonObject{{"t", text}});
  EXPECT_EQ(QJsonDocument::fromJson(encoded.toUtf8()).object().value("t").toString(), text);
}

// The UTF-8 writer must give the UTF-16 writer's text byte for byte: catalog files written by
// either are the same file.
TEST(EncodeJsonTest, TheUtf8WriterWritesTheSameBytes) {
  // Together these halves form U+1F600. Apart or in reverse order they are not a pair and must be
  // written the same way by both writers.
  const QChar loneHigh(0xD83D);
  const QChar loneLow(0xDE00);
  const QString values[] = {
      QString(),
      "plain ascii",
      QString::fromUtf8("quote \" backslash \\ \b\f\n\r\t ctl \x01\x1f del \x7f"),
      QString::fromUtf8("é ß ǅ (two bytes) 日本 € (three) \xef\xbf\xbf"),
      QString::fromUcs4(U"\U0001F600 \U0010FFFF"),
      QString(loneHigh) + "x" + loneLow + QString(loneHigh),  // halves alone, and at the end
      QString(loneLow) + QString(loneHigh),                   // the wrong order is no pair
  };
  for (const QString& value : values) {
    SCOPED_TRACE(value.toStdString());
    // The text serves as member name and as value, so the escaping of both is compared.
    const JsonObject object{{value, value}, {"n", JsonArray{value, -7, 0.25, 1e21, nullptr}}};
    // Starts with bytes already in place to show that the writer appends and leaves them alone.
    QByteArray utf8 = "prefix";
    appendJsonUtf8(utf8, object);
    EXPECT_EQ(utf8, "prefix" + encodeJson(object).toUtf8());
  }
  const JsonObject nested{{"a", JsonObject{{"b", JsonArray{true, false, JsonObject{}}}}},
                          {"min", std::numeric_limits<qint64>::min()},
                          {"whole", 3.0}};
  QByteArray utf8;
  appendJsonUtf8(utf8, nested);
  EXPECT_EQ(utf8, encodeJson(nested).toUtf8());
  QByteArray unused;
  EXPECT_THROW(appendJsonUtf8(unused, {{"x", std::numeric_limits<double>::quiet_NaN()}}),
               JsonEncodeError);
}

TEST(EncodeJsonTest, ValuesWithoutAJsonFormAreTheCallersError) {
  EXPECT_THROW(encodeJson(std::numeric_limits<double>::quiet_NaN()), JsonEncodeError);
  // The value is refused inside an array too, not only at the top level.
  EXPECT_THROW(encodeJson(JsonArray{std::numeric_limits<double>::infinity()}), JsonEncodeError);
  EXPECT_THROW(JsonValue::fromVariant(QVariant(QDate(2024, 1, 1))), JsonEncodeError);
}

TEST(EncodeJsonTest, ChannelValuesConvert) {
  // QVariantMap sorts its keys, so a comes out before b although b is listed first. An invalid
  // QVariant becomes null.
  const QVariantMap map{{"b", QVariantList{1, 2.5, "x", QVariant()}}, {"a", true}};
  EXPECT_EQ(encodeJson(JsonValue::fromVariant(map)), R"({"a":true,"b":[1,2.5,"x",null]})");
}

}  // namespace
}  // namespace vellora::kit
