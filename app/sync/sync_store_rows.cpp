/*
 * Turns rows of the outbox and parked tables into values, checking the stored type of each column
 * before converting it. Both fromRow functions read through storeRowCell, so a value of the wrong
 * type surfaces as a DatabaseException that names the column, and a bad parked payload is reported
 * with the same exception type. The first failure ends the read, so a caller gets a complete value
 * or none.
 */
#include "app/sync/sync_store_rows.h"

#include "app/sync/canonical_json.h"

#include "app/database/errors.h"
#include "app/database/json_reader.h"

#include <variant>

namespace vellora::sync {

namespace {

// The kind test comes in as a pointer to a DbValue member function, so one check serves text and
// integer columns. NULL passes only when `nullable` is set, and the caller must then test isNull()
// before converting.
const database::DbValue& storeRowCell(const database::ResultRow& row, QStringView column,
                                      bool (database::DbValue::*isKind)() const, bool nullable) {
  const database::DbValue& value = row.value(column);  // throws for a missing column
  if ((nullable && value.isNull()) || (value.*isKind)()) return value;
  throw database::DatabaseException(
      QStringLiteral("sync store: column %1 holds a value of another type").arg(column));
}

QString storeRowText(const database::ResultRow& row, QStringView column) {
  return storeRowCell(row, column, &database::DbValue::isText, false).toText();
}

std::optional<QString> storeRowOptionalText(const database::ResultRow& row, QStringView column) {
  const database::DbValue& value = storeRowCell(row, column, &database::DbValue::isText, true);
  if (value.isNull()) return std::nullopt;
  return value.toText();
}

qint64 storeRowInteger(const database::ResultRow& row, QStringView column) {
  return storeRowCell(row, column, &database::DbValue::isInteger, false).toInteger();
}

}  // namespace

OutboxEntry OutboxEntry::fromRow(const database::ResultRow& row) {
  OutboxEntry entry;
  entry.entity = storeRowText(row, u"entity");
  entry.uid = storeRowText(row, u"uid");
  storeRowInteger(row, u"enqueued_at");
  entry.batchId = storeRowOptionalText(row, u"batch_id");
  return entry;
}

QString OutboxEntry::toString() const {
  return QStringLiteral("OutboxEntry(%1:%2 batch=%3)")
      .arg(entity, uid, batchId.value_or(QStringLiteral("null")));
}

ParkedRecord ParkedRecord::fromRow(const database::ResultRow& row) {
  ParkedRecord record;
  record.entity = storeRowText(row, u"entity");
  record.uid = storeRowText(row, u"uid");
  record.hlc = storeRowText(row, u"hlc");
  // A NULL column leaves the payload empty, which means a removal. The stored text "null" is not
  // the same: it parses as JSON and then fails the object test below.
  if (const auto text = storeRowOptionalText(row, u"payload")) {
    kit::JsonValue decoded;
    try {
      decoded = database::parseJson(*text);
    } catch (const database::JsonFormatException&) {
      throw database::DatabaseException(QStringLiteral("sync store: a parked payload is not JSON"));
    }
    const auto* object = std::get_if<kit::JsonObject>(&decoded.data());
    if (!object) {
      throw database::DatabaseException(
          QStringLiteral("sync store: a parked payload is not a JSON object"));
    }
    record.payload = *object;
  }
  record.parkedAt = storeRowInteger(row, u"parked_at");
  return record;
}

QString ParkedRecord::toString() const {
  return QStringLiteral("ParkedRecord(%1:%2 %3)")
      .arg(entity, uid, payload ? QStringLiteral("vivo") : QStringLiteral("lápide"));
}

// An absent payload becomes an empty text here. Presence is compared first, so the canonical texts
// are built only when both sides agree on having a payload or not.
bool operator==(const ParkedRecord& a, const ParkedRecord& b) {
  const auto payloadText = [](const ParkedRecord& r) {
    return r.payload ? canonicalJsonText(*r.payload) : QString();
  };
  return a.entity == b.entity && a.uid == b.uid && a.hlc == b.hlc &&
         a.payload.has_value() == b.payload.has_value() && payloadText(a) == payloadText(b) &&
         a.parkedAt == b.parkedAt;
}

}  // namespace vellora::sync
