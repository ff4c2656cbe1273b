#include "app/database/catalog_records.h"

namespace vellora::database {
namespace {

bool isHex(QStringView text) {
  for (QChar c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
      return false;
  }
  return true;
}

const QString* textOf(const kit::JsonValue& v) {
  return std::get_if<QString>(&v.data());
}

}  // namespace

QString HlcTimestamp::toString() const {
  return QStringLiteral("%1-%2-%3")
      .arg(millis, 13, 10, QLatin1Char('0'))
      .arg(counter, 4, 16, QLatin1Char('0'))
      .arg(deviceId);
}

std::optional<HlcTimestamp> HlcTimestamp::parse(QStringView text) {
  // 13 digits, "-", 4 hex, "-", 32 hex.
  if (text.size() != 13 + 1 + 4 + 1 + 32 || text[13] != u'-' || text[18] != u'-')
    return std::nullopt;
  bool ok = false;
  const qint64 millis = text.first(13).toLongLong(&ok);
  if (!ok || text.first(13).startsWith(u'-')) return std::nullopt;
  const QStringView counter = text.sliced(14, 4);
  const QStringView device = text.sliced(19);
  if (!isHex(counter) || !isHex(device)) return std::nullopt;
  return HlcTimestamp{millis, int(counter.toInt(nullptr, 16)), device.toString()};
}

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
