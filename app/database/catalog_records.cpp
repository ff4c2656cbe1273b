#include "app/database/catalog_records.h"

namespace vellora::database {
namespace {

const QString* textOf(const kit::JsonValue& v) {
  return std::get_if<QString>(&v.data());
}

}  // namespace

kit::JsonObject CatalogEntry::toJson() const {
  kit::JsonObject json;
  json.insert(QStringLiteral("op"), core::enumName(op));
  json.insert(QStringLiteral("entity"), entity);
  json.insert(QStringLiteral("key"), key);
  json.insert(QStringLiteral("hlc"), hlc);
  if (data) json.insert(QStringLiteral("data"), *data);
  if (device) json.insert(QStringLiteral("device"), *device);
  if (has) json.insert(QStringLiteral("has"), *has);
  return json;
}

std::optional<CatalogEntry> CatalogEntry::fromJson(const kit::JsonValue& json) {
  const auto* object = std::get_if<kit::JsonObject>(&json.data());
  if (!object) return std::nullopt;
  CatalogEntry entry;
  bool hasOp = false;
  bool hasEntity = false;
  bool hasKey = false;
  bool hasHlc = false;
  for (const auto& [name, value] : object->members()) {
    if (name == u"op") {
      const QString* text = textOf(value);
      const auto op = text ? core::enumFromText<CatalogOp>(*text) : std::nullopt;
      if (!op) return std::nullopt;
      entry.op = *op;
      hasOp = true;
    } else if (name == u"entity" || name == u"key" || name == u"hlc") {
      const QString* text = textOf(value);
      if (!text) return std::nullopt;
      if (name == u"entity") {
        entry.entity = *text;
        hasEntity = true;
      } else if (name == u"key") {
        entry.key = *text;
        hasKey = true;
      } else {
        entry.hlc = *text;
        hasHlc = true;
      }
    } else if (name == u"data") {
      if (const auto* data = std::get_if<kit::JsonObject>(&value.data())) entry.data = *data;
    } else if (name == u"device") {
      if (const QString* text = textOf(value)) entry.device = *text;
    } else if (name == u"has") {
      if (const bool* flag = std::get_if<bool>(&value.data())) entry.has = *flag;
    }
  }
  if (!hasOp || !hasEntity || !hasKey || !hasHlc) return std::nullopt;
  return entry;
}

QString CatalogEntry::dataText() const {
  return data ? kit::encodeJson(*data) : QString();
}

QString CatalogEntry::toString() const {
  return QStringLiteral("CatalogEntry(") + kit::encodeJson(toJson()) + QLatin1Char(')');
}

}  // namespace vellora::database
