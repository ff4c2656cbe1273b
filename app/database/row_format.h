#pragma once

#include "app/database/companion_value.h"
#include "app/database/json_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace vellora::database {

// Text forms of field values, as row and companion text forms print them: texts as they
// are, integers in decimal, booleans as true/false, date-times as local
// "yyyy-MM-dd HH:mm:ss.zzz", bytes as "[1, 2, 3]", a missing optional as "null".
void appendText(QString& out, const QString& v);
void appendText(QString& out, qint64 v);
void appendText(QString& out, bool v);
void appendText(QString& out, const QDateTime& v);
void appendText(QString& out, const QByteArray& v);
template <typename T>
void appendText(QString& out, const std::optional<T>& v) {
  if (v) {
    appendText(out, *v);
  } else {
    out += u"null";
  }
}
// "Value(<text>)" or "Value.absent()".
template <typename T>
void appendValueText(QString& out, const Value<T>& v) {
  if (!v.present()) {
    out += u"Value.absent()";
    return;
  }
  out += u"Value(";
  appendText(out, v.value());
  out += u')';
}

// JSON forms of field values: date-times as integer milliseconds since the epoch, bytes as
// an array of integers, a missing optional as null.
void appendJson(JsonWriter& json, const QString& v);
void appendJson(JsonWriter& json, qint64 v);
void appendJson(JsonWriter& json, bool v);
void appendJson(JsonWriter& json, const QDateTime& v);
void appendJson(JsonWriter& json, const QByteArray& v);
template <typename T>
void appendJson(JsonWriter& json, const std::optional<T>& v) {
  if (v) {
    appendJson(json, *v);
  } else {
    json.null();
  }
}

// Hashes that agree with the fields' equality (date-times by instant, bytes by content).
inline size_t hashOf(const QString& v) {
  return qHash(v);
}
inline size_t hashOf(qint64 v) {
  return qHash(v);
}
inline size_t hashOf(bool v) {
  return v ? 0x9e37u : 0x51edu;
}
inline size_t hashOf(const QDateTime& v) {
  return v.isValid() ? qHash(v.toMSecsSinceEpoch()) : 0;
}
inline size_t hashOf(const QByteArray& v) {
  return qHash(v);
}
template <typename T>
size_t hashOf(const std::optional<T>& v) {
  return v ? hashOf(*v) ^ 0x7f4a7c15u : 0x2545f491u;
}
template <typename T>
size_t hashOf(const Value<T>& v) {
  return v.present() ? hashOf(v.value()) ^ 0x632be5abu : 0x1b873593u;
}
template <typename T>
size_t hashCombine(size_t seed, const T& v) {
  return seed ^ (hashOf(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

}  // namespace vellora::database
