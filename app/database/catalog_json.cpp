/*
 * Translates between typed lists and the JSON text kept in catalog columns. Encoders build a
 * document and print it, except for presence, which is written straight to text. Decoders parse
 * the text, then test the type of each node and pass over what does not fit, so decoding and
 * encoding again writes back only the accepted elements. Pending trash requests carry catalog
 * entries inside them and share the entry helpers with the plain entry columns.
 */
#include "app/database/catalog_json.h"

#include "app/database/json_reader.h"
#include "app/database/json_writer.h"

#include <algorithm>

namespace vellora::database {
namespace {

// Null when the value holds another type; nothing is converted, so the text "2" is no qint64. The
// pointer leads into the value itself, which is why the decoders keep the parsed value in a local
// for as long as they use it.
template <typename T>
const T* as(const kit::JsonValue& v) {
  return std::get_if<T>(&v.data());
}

// A missing member gives null, while a member whose value is JSON null gives a valid pointer that
// then fails the type test.
const kit::JsonValue* member(const kit::JsonObject& object, QStringView name) {
  for (const auto& [key, value] : object.members()) {
    if (key == name) return &value;
  }
  return nullptr;
}

kit::JsonArray entriesJson(const std::vector<CatalogEntry>& entries) {
  kit::JsonArray array;
  array.reserve(entries.size());
  for (const CatalogEntry& e : entries) array.emplace_back(e.toJson());
  return array;
}

std::vector<CatalogEntry> entriesFrom(const kit::JsonValue& json) {
  std::vector<CatalogEntry> entries;
  if (const auto* array = as<kit::JsonArray>(json)) {
    for (const kit::JsonValue& element : *array) {
      // One unreadable entry is dropped without losing its neighbours.
      if (auto entry = CatalogEntry::fromJson(element)) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

}  // namespace

std::optional<QString> encodePartsJson(const std::vector<UploadedPart>& parts) {
  if (parts.empty()) return std::nullopt;
  kit::JsonArray array;
  for (const UploadedPart& p : parts) {
    array.emplace_back(
        kit::JsonObject{{QStringLiteral("n"), p.n}, {QStringLiteral("etag"), p.etag}});
  }
  return kit::encodeJson(array);
}

std::vector<UploadedPart> decodePartsJson(const std::optional<QString>& json) {
  std::vector<UploadedPart> parts;
  if (!json) return parts;
  const kit::JsonValue value = parseJson(*json);
  const auto* array = as<kit::JsonArray>(value);
  if (!array) return parts;
  for (const kit::JsonValue& element : *array) {
    const auto* object = as<kit::JsonObject>(element);
    if (!object) continue;
    const kit::JsonValue* n = member(*object, u"n");
    const kit::JsonValue* etag = member(*object, u"etag");
    // Both members must be there with the right type: from
    // [{"n":1,"etag":"a"},{"n":"2","etag":"b"}] only part 1 is read.
    if (!n || !etag || !as<qint64>(*n) || !as<QString>(*etag)) continue;
    parts.push_back({*as<qint64>(*n), *as<QString>(*etag)});
  }
  return parts;
}

// Takes its own copy of the list, since it removes repeats and sorts. The same set of codes
// therefore gives the same text whatever the order of upload: t, o, t becomes ["o","t"].
std::optional<QString> encodeUploadedJson(QStringList codes) {
  codes.removeDuplicates();
  if (codes.isEmpty()) return std::nullopt;
  std::sort(codes.begin(), codes.end());
  kit::JsonArray array;
  for (const QString& code : codes) array.emplace_back(code);
  return kit::encodeJson(array);
}

QStringList decodeUploadedJson(const std::optional<QString>& json) {
  QStringList codes;
  if (!json) return codes;
  const kit::JsonValue value = parseJson(*json);
  if (const auto* array = as<kit::JsonArray>(value)) {
    for (const kit::JsonValue& element : *array) {
      // Codes come back as stored; neither order nor uniqueness is enforced on reading.
      if (const auto* code = as<QString>(element)) codes << *code;
    }
  }
  return codes;
}

QString encodePresenceJson(const PresenceMap& presence) {
  // Written for every mirrored record: straight to text, without a document in between.
  JsonWriter json;
  json.beginObject();
  // Devices are written in the order the map holds them, giving for example
  // {"d1":{"has":true,"hlc":"x"}}.
  for (const auto& [device, mark] : presence) {
    json.key(device);
    json.beginObject();
    json.key("has");
    json.value(mark.has);
    json.key("hlc");
    json.value(QStringView(mark.hlc));
    json.endObject();
  }
  json.endObject();
  return QString::fromUtf8(json.text());
}

PresenceMap decodePresenceJson(const QString& json) {
  PresenceMap presence;
  const kit::JsonValue value = parseJson(json);
  const auto* object = as<kit::JsonObject>(value);
  if (!object) return presence;
  for (const auto& [device, entry] : object->members()) {
    const auto* mark = as<kit::JsonObject>(entry);
    if (!mark) continue;
    const kit::JsonValue* has = member(*mark, u"has");
    const kit::JsonValue* hlc = member(*mark, u"hlc");
    // A mark needs both members; a "has" of 1 instead of true drops the device.
    if (!has || !hlc || !as<bool>(*has) || !as<QString>(*hlc)) continue;
    // Appending in document order keeps the order in which encodePresenceJson wrote the devices.
    presence.emplace_back(device, PresenceMark{*as<bool>(*has), *as<QString>(*hlc)});
  }
  return presence;
}

QString encodeCatalogEntries(const std::vector<CatalogEntry>& entries) {
  // An empty list is stored as "[]", not as NULL.
  return kit::encodeJson(entriesJson(entries));
}

std::vector<CatalogEntry> decodeCatalogEntries(const QString& json) {
  return entriesFrom(parseJson(json));
}

std::optional<QString> encodePendingTrashJson(const std::vector<TrashRequest>& operations) {
  if (operations.empty()) return std::nullopt;
  kit::JsonArray array;
  for (const TrashRequest& op : operations) {
    kit::JsonArray ids;
    for (const QString& id : op.contentIds) ids.emplace_back(id);
    // Ids and entries are written as lists even when empty, because trashRequestFromJson refuses a
    // request that lacks either.
    array.emplace_back(kit::JsonObject{{QStringLiteral("content_ids"), std::move(ids)},
                                       {QStringLiteral("bytes"), op.bytes},
                                       {QStringLiteral("entries"), entriesJson(op.entries)}});
  }
  return kit::encodeJson(array);
}

std::optional<TrashRequest> trashRequestFromJson(const kit::JsonValue& json) {
  const auto* object = as<kit::JsonObject>(json);
  if (!object) return std::nullopt;
  const kit::JsonValue* ids = member(*object, u"content_ids");
  const kit::JsonValue* bytes = member(*object, u"bytes");
  const kit::JsonValue* entries = member(*object, u"entries");
  // An empty "entries" list passes, a missing one does not.
  if (!ids || !as<kit::JsonArray>(*ids) || !entries || !as<kit::JsonArray>(*entries)) {
    return std::nullopt;
  }
  TrashRequest request;
  for (const kit::JsonValue& id : *as<kit::JsonArray>(*ids)) {
    if (const auto* text = as<QString>(id)) request.contentIds << *text;
  }
  // Checked after the filtering, so a list such as [1, null] counts as empty. With ["a", 1] the
  // request survives with "a" alone.
  if (request.contentIds.isEmpty()) return std::nullopt;
  // A missing byte count also reads as 0 and does not cost the request.
  request.bytes = bytes && as<qint64>(*bytes) ? *as<qint64>(*bytes) : 0;
  request.entries = entriesFrom(*entries);
  return request;
}

std::vector<TrashRequest> decodePendingTrashJson(const std::optional<QString>& json) {
  std::vector<TrashRequest> operations;
  if (!json) return operations;
  const kit::JsonValue value = parseJson(*json);
  const auto* array = as<kit::JsonArray>(value);
  if (!array) return operations;
  for (const kit::JsonValue& element : *array) {
    // A request that can't be read is left out, and those around it keep their order.
    if (auto request = trashRequestFromJson(element)) operations.push_back(std::move(*request));
  }
  return operations;
}

}  // namespace vellora::database
