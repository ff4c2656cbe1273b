/*
 * Converts between Qt values and the storage kinds of DbValue. Each conversion tries its own kind
 * first, then the others, and a null falls through to 0 or an empty result.
 */
#include "app/database/sql_value.h"

namespace vellora::database {

qint64 secondsSinceEpoch(const QDateTime& instant) {
  const qint64 ms = instant.toMSecsSinceEpoch();
  // Integer division truncates towards zero; stored times round down.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

DbValue::DbValue(const QDateTime& v) : storage_(secondsSinceEpoch(v)) {}

qint64 DbValue::toInteger() const {
  if (auto i = std::get_if<qint64>(&storage_)) return *i;
  if (auto d = std::get_if<double>(&storage_)) return qint64(*d);
  if (auto s = std::get_if<QString>(&storage_)) return s->toLongLong();
  if (auto b = std::get_if<QByteArray>(&storage_)) return b->toLongLong();
  return 0;
}

double DbValue::toDouble() const {
  if (auto d = std::get_if<double>(&storage_)) return *d;
  if (auto i = std::get_if<qint64>(&storage_)) return double(*i);
  if (auto s = std::get_if<QString>(&storage_)) return s->toDouble();
  if (auto b = std::get_if<QByteArray>(&storage_)) return b->toDouble();
  return 0;
}

QString DbValue::toText() const {
  if (auto s = std::get_if<QString>(&storage_)) return *s;
  if (auto i = std::get_if<qint64>(&storage_)) return QString::number(*i);
  // Seventeen significant digits are enough for a double to survive printing and parsing
  // unchanged.
  if (auto d = std::get_if<double>(&storage_)) return QString::number(*d, 'g', 17);
  if (auto b = std::get_if<QByteArray>(&storage_)) return QString::fromUtf8(*b);
  return {};
}

QByteArray DbValue::toBytes() const {
  if (auto b = std::get_if<QByteArray>(&storage_)) return *b;
  if (auto s = std::get_if<QString>(&storage_)) return s->toUtf8();
  if (isNull()) return {};
  // Numbers go through their printed form, so the integer 42 gives the two bytes "42".
  return toText().toUtf8();
}

}  // namespace vellora::database
