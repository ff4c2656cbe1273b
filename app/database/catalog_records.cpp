/*
 * Writes a catalog entry as JSON and reads it back under strict checks. Reading first gathers the
 * known members, then requires the four texts common to all entries, and last what the operation
 * itself needs. An entry that fails a check is refused whole, never returned half filled.
 */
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
  // The optional members are left out when unset rather than written as null.
  if (data) json.insert(QStringLiteral("data"), *data);
  if (device) json.insert(QStringLiteral("device"), *device);
  if (has) json.insert(QStringLiteral("has"), *has);
  return json;
}

std::optional<CatalogEntry> CatalogEntry::fromJson(const kit::JsonValue& json) {
  const auto* object = std::get_if<kit::JsonObject>(&json.data());
  if (!object) return std::nullopt;
  // Filled by position in the names table below: 0 to 3 are the required texts, 4 to 6 belong to
  // single operations. Reordering the names means changing the indexes used further down.
  const kit::JsonValue* members[7] = {};
  static const char16_t* const names[7] = {u"op",   u"entity", u"key", u"hlc",
                                           u"data", u"device", u"has"};
  for (const auto& [name, value] : object->members()) {
    for (int i = 0; i < 7; ++i) {
      // Members of other names are ignored. The pointers lead into the caller's JSON and are used
      // only during this call.
      if (name == QStringView(names[i])) members[i] = &value;
    }
  }
  const QString* texts[4] = {};
  for (int i = 0; i < 4; ++i) {
    texts[i] = members[i] ? textOf(*members[i]) : nullptr;
    // A required member that is missing or not text refuses the entry.
    if (!texts[i]) return std::nullopt;
  }
  const auto op = core::enumFromName<CatalogOp>(*texts[0]);
  // The key must not be empty, whereas entity and hlc may be.
  if (!op || texts[2]->isEmpty()) return std::nullopt;
  CatalogEntry entry;
  entry.op = *op;
  entry.entity = *texts[1];
  entry.key = *texts[2];
  entry.hlc = *texts[3];
  // Media keys become object keys and cache file names: only a content id may get there.
  if (entry.entity == u"media" && !isCatalogContentId(entry.key)) return std::nullopt;
  switch (entry.op) {
    case CatalogOp::del:
      // A deletion needs nothing more; data, device or has in the JSON are not carried over.
      return entry;
    case CatalogOp::put: {
      const auto* data = members[4] ? std::get_if<kit::JsonObject>(&members[4]->data()) : nullptr;
      // A put without an object as its data is refused; an empty object is enough.
      if (!data) return std::nullopt;
      entry.data = *data;
      return entry;
    }
    case CatalogOp::presence: {
      const QString* device = members[5] ? textOf(*members[5]) : nullptr;
      const bool* has = members[6] ? std::get_if<bool>(&members[6]->data()) : nullptr;
      // Presence exists only for media, so the key has already passed the content id check here.
      if (!device || !has || entry.entity != u"media") return std::nullopt;
      entry.device = *device;
      entry.has = *has;
      return entry;
    }
  }
  // Reached by an operation that none of the cases handles.
  return std::nullopt;
}

bool isCatalogContentId(QStringView text) {
  if (text.size() != 64) return false;
  for (const QChar c : text) {
    // Capital A to F are refused, so one id has one spelling; path characters such as "/" and "."
    // can't pass either.
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

QString CatalogEntry::dataText() const {
  // No data gives a null text, while an empty object gives "{}".
  return data ? kit::encodeJson(*data) : QString();
}

QString CatalogEntry::toString() const {
  return QStringLiteral("CatalogEntry(") + kit::encodeJson(toJson()) + QLatin1Char(')');
}

}  // namespace vellora::database
