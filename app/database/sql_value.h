#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>

namespace vellora::database {

// One value as SQLite stores it: NULL, a 64-bit integer, a double, text or bytes.
// Booleans become 1 or 0; date-times become whole seconds since the Unix epoch, rounded down.
class DbValue {
 public:
  using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

  DbValue() = default;
  DbValue(std::nullptr_t) {}
  DbValue(bool v) : storage_(qint64(v ? 1 : 0)) {}
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) DbValue(I v) : storage_(qint64(v)) {}
  DbValue(double v) : storage_(v) {}
  DbValue(QString v) : storage_(std::move(v)) {}
  DbValue(const char* utf8) : storage_(QString::fromUtf8(utf8)) {}
  DbValue(QByteArray v) : storage_(std::move(v)) {}
  DbValue(const QDateTime& v);
  template <typename T>
  DbValue(const std::optional<T>& v) : DbValue(v ? DbValue(*v) : DbValue()) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
  bool isInteger() const { return std::holds_alternative<qint64>(storage_); }
  bool isDouble() const { return std::holds_alternative<double>(storage_); }
  bool isText() const { return std::holds_alternative<QString>(storage_); }
  bool isBytes() const { return std::holds_alternative<QByteArray>(storage_); }
  const Storage& storage() const { return storage_; }

  // Conversions of a non-null value; a value of another kind converts as SQLite would
  // (text to integer by parsing, integer to text by printing).
  qint64 toInteger() const;
  double toDouble() const;
  QString toText() const;
  QByteArray toBytes() const;

  friend bool operator==(const DbValue&, const DbValue&) = default;

 private:
  Storage storage_;
};

// Whole seconds since the epoch of an instant, rounded down (also before 1970).
qint64 secondsSinceEpoch(const QDateTime& instant);

// The typed value of a stored one: fromDb<bool>, fromDb<QDateTime> (local time) and so on.
template <typename T>
T fromDb(const DbValue& v);
template <>
inline QString fromDb<QString>(const DbValue& v) {
  return v.toText();
}
template <>
inline qint64 fromDb<qint64>(const DbValue& v) {
  return v.toInteger();
}
template <>
inline double fromDb<double>(const DbValue& v) {
  return v.toDouble();
}
template <>
inline bool fromDb<bool>(const DbValue& v) {
  return v.toInteger() != 0;
}
template <>
inline QByteArray fromDb<QByteArray>(const DbValue& v) {
  return v.toBytes();
}
template <>
inline QDateTime fromDb<QDateTime>(const DbValue& v) {
  return QDateTime::fromSecsSinceEpoch(v.toInteger());
}

inline DbValue toDb(const DbValue& v) {
  return v;
}
template <typename T>
DbValue toDb(const T& v) {
  return DbValue(v);
}

}  // namespace vellora::database
