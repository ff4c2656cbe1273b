/*
 * Turns JSON answers of the catalog service into CatalogHead, CompactionTarget and
 * CompactionResult values. The three public readers take members by name and pass the nested base,
 * deltas, usage and budget to local helpers. A missing or mistyped member ends the read by an
 * exception, so a caller holds a complete value or none. Several members are read for their type
 * alone and their values dropped.
 */
#include "app/backup/catalog/catalog_head.h"

#include "app/backup/api/media_json_fields.h"

#include <QRegularExpression>

#include <variant>

namespace vellora::backup {
namespace {

const kit::JsonObject& headObjectOf(const kit::JsonValue& value) {
  const auto* object = std::get_if<kit::JsonObject>(&value.data());
  if (object == nullptr) throwBadResponse();
  return *object;
}

// Checked, not kept: any JSON number.
void checkHeadNumberField(const kit::JsonObject& object, QStringView name) {
  const kit::JsonValue* value = findJsonMember(object, name);
  if (value == nullptr) throwBadResponse();
  // A number is held as an integer or as a double, so 12 and 12.5 both pass; the text "12" and
  // null do not.
  if (!std::holds_alternative<qint64>(value->data()) &&
      !std::holds_alternative<double>(value->data())) {
    throwBadResponse();
  }
}

QString readHeadObjectId(const kit::JsonObject& object, QStringView name, bool emptyAllowed) {
  QString id = readStringField(object, name);
  // The empty id is let through for a base alone, where it means that there is no base. A delta
  // needs a real id, because sliceObjectKey builds the name of its object from it.
  if (id.isEmpty() && emptyAllowed) return id;
  if (!isCatalogObjectId(id)) throwBadResponse();
  return id;
}

CatalogBase readHeadBase(const kit::JsonObject& object) {
  CatalogBase base;
  base.version = readIntField(object, u"version");
  // No base: version 0 and an empty id.
  base.id = readHeadObjectId(object, u"id", true);
  base.uptoSeq = readIntField(object, u"upto_seq");
  readIntField(object, u"entries");
  return base;
}

std::vector<CatalogDeltaRef> readHeadDeltas(const kit::JsonArray& list) {
  std::vector<CatalogDeltaRef> deltas;
  deltas.reserve(list.size());
  for (const kit::JsonValue& element : list) {
    const kit::JsonObject& delta = headObjectOf(element);
    CatalogDeltaRef ref;
    ref.seq = readIntField(delta, u"seq");
    ref.id = readHeadObjectId(delta, u"id", false);
    checkHeadNumberField(delta, u"entries");
    checkHeadNumberField(delta, u"bytes");
    deltas.push_back(std::move(ref));
  }
  return deltas;
}

StorageUsage readHeadUsage(const kit::JsonObject& object) {
  StorageUsage usage;
  usage.usedBytes = readIntField(object, u"used_bytes");
  readIntField(object, u"extra_bytes");
  usage.reservedBytes = readIntField(object, u"reserved_bytes");
  readIntField(object, u"trashed_bytes");
  usage.quotaBytes = readIntField(object, u"quota_bytes");
  return usage;
}

void checkHeadBudget(const kit::JsonObject& object) {
  readStringField(object, u"state");
  // "resume_at" may be absent or null.
  if (findJsonMember(object, u"resume_at") != nullptr) readOptionalIntField(object, u"resume_at");
}

}  // namespace

QString CompactionTarget::toString() const {
  return QStringLiteral("CompactionTarget(%1 URLs)").arg(urls.size());
}

bool isCatalogObjectId(QStringView id) {
  // Static, so the pattern is compiled once. Anchoring makes the whole id match: "ab/cd" fails on
  // its slash instead of passing for its first two letters, and an id of 129 characters fails on
  // length.
  static const QRegularExpression shape(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,128}")));
  return shape.match(id.toString()).hasMatch();
}

CatalogHead readCatalogHead(const kit::JsonObject& answer) {
  CatalogHead head;
  head.generation = readIntField(answer, u"generation");
  head.base = readHeadBase(readMapField(answer, u"base"));
  head.lastSeq = readIntField(answer, u"last_seq");
  head.deltas = readHeadDeltas(readListField(answer, u"deltas"));
  head.hasMore = readBoolField(answer, u"has_more");
  head.usage = readHeadUsage(readMapField(answer, u"usage"));
  checkHeadBudget(readMapField(answer, u"budget"));
  readIntField(answer, u"server_time");
  return head;
}

CompactionTarget readCompactionTarget(const kit::JsonObject& answer) {
  CompactionTarget target;
  const kit::JsonArray urls = readListField(answer, u"urls");
  // The position in the list is the shard number, so 15 or 17 URLs could not be paired with the
  // shards and the answer is refused whole.
  if (urls.size() != CompactionTarget::kShards) throwBadResponse();
  target.urls.reserve(urls.size());
  for (const kit::JsonValue& url : urls) target.urls.push_back(checkTransferUrl(url));
  readIntField(answer, u"base_version");
  target.baseId = readStringField(answer, u"base_id");
  readIntField(answer, u"expires_at");
  return target;
}

CompactionResult readCompactionResult(const kit::JsonObject& answer) {
  // An answer that says false raises the same failure as a mistyped one, so a CompactionResult
  // stands for an adopted base.
  if (!readBoolField(answer, u"committed")) throwBadResponse();
  CompactionResult result;
  result.baseVersion = readIntField(answer, u"base_version");
  result.baseId = readStringField(answer, u"base_id");
  readIntField(answer, u"base_upto_seq");
  return result;
}

}  // namespace vellora::backup
