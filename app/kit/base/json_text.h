#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

// JSON text written by the app (stored preferences, payloads): compact, and with object
// members in the order they were inserted, which QJsonObject (sorted keys) cannot give.
// Reading JSON stays with QJsonDocument. Plain values; any thread.

namespace vellora::kit {

class JsonValue;

// A value or field that has no JSON form (NaN, infinity, a variant of another type). It is a
// mistake of the caller, never of the data read from outside.
class JsonEncodeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

using JsonArray = std::vector<JsonValue>;

// An object whose members keep their insertion order. Inserting a key that is already there
// replaces its value in place.
class JsonObject {
 public:
  using Member = std::pair<QString, JsonValue>;

  JsonObject() = default;
  JsonObject(std::initializer_list<Member> members);

  JsonObject& insert(const QString& key, JsonValue value);
  const std::vector<Member>& members() const { return members_; }
  bool isEmpty() const { return members_.empty(); }

 private:
  std::vector<Member> members_;
};

// A JSON value: null, boolean, integer, floating-point number, text, array or object. Any
// type with `toJson()` (returning something a JsonValue is made from) converts through it.
class JsonValue {
 public:
  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : data_(value) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) JsonValue(I value) : data_(static_cast<qint64>(value)) {}
  JsonValue(double value) : data_(value) {}
  JsonValue(QString value) : data_(std::move(value)) {}
  JsonValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
  JsonValue(JsonArray value) : data_(std::move(value)) {}
  JsonValue(JsonObject value) : data_(std::move(value)) {}
  template <typename T>
  requires requires(const T& v) {
    { v.toJson() } -> std::convertible_to<JsonValue>;
  }
  JsonValue(const T& value) : JsonValue(JsonValue(value.toJson())) {}

  // A channel or settings value (null, bool, integers, doubles, text, lists and maps of
  // them). QVariantMap members come in its key order. Throws JsonEncodeError for anything else.
  static JsonValue fromVariant(const QVariant& value);

  using Data = std::variant<std::monostate, bool, qint64, double, QString, JsonArray, JsonObject>;
  const Data& data() const { return data_; }

 private:
  Data data_;
};

// Standard JSON text without any spaces or line breaks. Throws JsonEncodeError for a number
// that JSON cannot hold (NaN, infinity).
QString encodeJson(const JsonValue& value);
// Appends the compact text of an object to `out`, for writers of long documents that should not
// copy their parts into one value first.
void appendJson(QString& out, const JsonObject& object);
// Appends the UTF-8 form of the same text (`encodeJson(object).toUtf8()`, byte for byte) to
// `out`, for writers that hand bytes on without a UTF-16 copy in between.
void appendJsonUtf8(QByteArray& out, const JsonObject& object);

}  // namespace vellora::kit
