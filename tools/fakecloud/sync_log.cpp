/*
 * Stores the records that devices push and decides which version of each is current. A push passes
 * all its checks before anything is written, so a refused one leaves the log unchanged. Accepted
 * records get consecutive sequence numbers, join the history, and replace the current version
 * unless their stamp is older. The answer's parts are kept under the batch id, which lets a client
 * repeat a push without storing it twice. raiseFloor later trims the front of the history but
 * leaves the current records alone.
 */
#include "tools/fakecloud/sync_log.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "tools/fakecloud/cloud_state.h"

namespace fakecloud {

namespace {
// Counted in bytes of the payload's compact JSON; a payload of exactly this size still passes.
constexpr qsizetype kSyncPayloadLimit = 65536;
// How far ahead of the service's clock a stamp may run before the pusher is told to re-base.
constexpr qint64 kSyncHlcSkewMs = 60000;

// The fixed widths matter: push reads the first 13 digits as milliseconds and compares whole
// stamps as text, which orders them by time only when the digits line up.
bool isSyncHlc(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^[0-9]{13}-[0-9a-f]{4}-[0-9a-f]{32}$"));
  return shape.match(text).hasMatch();
}

bool isSyncBatchId(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
  return shape.match(text).hasMatch();
}

SyncRefusal syncRefusal(int status, const QString& message, const QJsonObject& details = {}) {
  return SyncRefusal{status, message, details};
}

// maxSchema is passed in rather than kept in the batch, so a replay reports the version known now,
// not the one of the first answer.
QJsonObject syncPushAnswer(const SyncBatch& batch, qint64 maxSchema, bool replayed) {
  return {{QStringLiteral("accepted_until_seq"), batch.acceptedUntilSeq},
          {QStringLiteral("first_seq"), batch.firstSeq},
          {QStringLiteral("rejected"), batch.rejected},
          {QStringLiteral("max_schema_version"), maxSchema},
          {QStringLiteral("replayed"), replayed}};
}

// One pushed change read member by member; none when a member is missing or of another type.
std::optional<SyncRecord> readSyncChange(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  SyncRecord record;
  const QJsonValue entity = object.value(QStringLiteral("entity"));
  const QJsonValue uid = object.value(QStringLiteral("uid"));
  const QJsonValue hlc = object.value(QStringLiteral("hlc"));
  const QJsonValue deleted = object.value(QStringLiteral("deleted"));
  const std::optional<qint64> schema = jsonInteger(object.value(QStringLiteral("schema_version")));
  const QJsonValue payload = object.value(QStringLiteral("payload"));
  if (!entity.isString() || entity.toString().isEmpty() || !uid.isString() ||
      uid.toString().isEmpty() || !hlc.isString() || !isSyncHlc(hlc.toString()) ||
      !deleted.isBool() || !schema || *schema < 1) {
    return std::nullopt;
  }
  record.entity = entity.toString();
  record.uid = uid.toString();
  record.hlc = hlc.toString();
  record.deleted = deleted.toBool();
  record.schemaVersion = *schema;
  // Whatever payload came with a deletion is dropped, so a tombstone holds null.
  if (record.deleted) {
    record.payload = QJsonValue(QJsonValue::Null);
  } else if (payload.isObject()) {
    record.payload = payload;
  } else {
    return std::nullopt;  // a live record carries its content
  }
  return record;
}
}  // namespace

std::optional<qint64> jsonInteger(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // The bound is 2^53. Testing it before the cast keeps the conversion within the range of qint64:
  // 3.0 gives 3, while 3.5 and 1e300 give none.
  if (std::floor(number) != number || std::fabs(number) > 9007199254740992.0) return std::nullopt;
  return static_cast<qint64>(number);
}

QJsonObject SyncRecord::changeJson() const {
  return {{QStringLiteral("entity"), entity},
          {QStringLiteral("uid"), uid},
          {QStringLiteral("hlc"), hlc},
          {QStringLiteral("deleted"), deleted},
          {QStringLiteral("schema_version"), schemaVersion},
          {QStringLiteral("payload"), payload}};
}

QJsonObject SyncRecord::pulledJson() const {
  QJsonObject object = changeJson();
  object.insert(QStringLiteral("seq"), seq);
  object.insert(QStringLiteral("device_id"), deviceId);
  return object;
}

SyncLog::PushOutcome SyncLog::push(const QJsonObject& body, const QString& deviceId, qint64 nowMs) {
  PushOutcome out;
  const QJsonValue batchId = body.value(QStringLiteral("batch_id"));
  if (!batchId.isString() || !isSyncBatchId(batchId.toString()) ||
      !jsonInteger(body.value(QStringLiteral("cursor"))) ||
      !body.value(QStringLiteral("changes")).isArray()) {
    out.refusal = syncRefusal(400, QStringLiteral("invalid_request"));
    return out;
  }
  const QJsonArray changes = body.value(QStringLiteral("changes")).toArray();
  // QJsonObject keeps its keys sorted, so equal content gives equal text.
  const QByteArray changesText = QJsonDocument(changes).toJson(QJsonDocument::Compact);
  // Looked up before the changes are checked, so a repeat gets its answer even if it would now
  // fail a check, and takes no new sequence numbers.
  const auto seen = batches.constFind(batchId.toString());
  if (seen != batches.constEnd()) {
    if (seen->changesText != changesText) {
      out.refusal = syncRefusal(409, QStringLiteral("batch_id_reused"),
                                {{QStringLiteral("batch_id"), batchId}});
    } else {
      out.answer = syncPushAnswer(*seen, maxSchemaVersion, true);
    }
    return out;
  }

  QList<SyncRecord> incoming;
  for (qsizetype i = 0; i < changes.size(); ++i) {
    const QJsonObject at{{QStringLiteral("index"), i}};
    std::optional<SyncRecord> record = readSyncChange(changes[i]);
    if (!record) {
      out.refusal = syncRefusal(400, QStringLiteral("invalid_change"), at);
      return out;
    }
    // Tombstones have a null payload and skip the size check.
    if (record->payload.isObject() &&
        QJsonDocument(record->payload.toObject()).toJson(QJsonDocument::Compact).size() >
            kSyncPayloadLimit) {
      out.refusal = syncRefusal(413, QStringLiteral("payload_too_large"), at);
      return out;
    }
    incoming.append(*record);
  }
  // A separate pass, so a malformed or oversized change anywhere in the batch is reported before a
  // clock problem. With nowMs at 1000000, a stamp of 1060000 passes and 1060001 refuses the whole
  // batch.
  for (const SyncRecord& record : incoming) {
    if (record.hlc.left(13).toLongLong() > nowMs + kSyncHlcSkewMs) {
      out.refusal = syncRefusal(400, QStringLiteral("hlc_in_future"),
                                {{QStringLiteral("server_time"), nowMs}});
      return out;
    }
  }

  SyncBatch batch;
  batch.changesText = changesText;
  // With lastSeq at 7 and three changes, the second of an unknown entity, the others get 8 and 9:
  // first_seq is 8, accepted_until_seq is 9 and rejected names index 1. If all are rejected,
  // first_seq is one above accepted_until_seq.
  batch.firstSeq = lastSeq + 1;
  for (qsizetype i = 0; i < incoming.size(); ++i) {
    SyncRecord& record = incoming[i];
    // The service knows one entity; anything else is turned away record by record.
    if (record.entity != QLatin1String("settings")) {
      batch.rejected.append(
          QJsonObject{{QStringLiteral("index"), i},
                      {QStringLiteral("reason"), QStringLiteral("entity_unknown")}});
      continue;
    }
    record.seq = ++lastSeq;
    record.deviceId = deviceId;
    // The history takes the record even when its stamp loses below. Appending in number order
    // keeps the list ascending, which pull depends on.
    history.append(record);
    ++out.accepted;
    maxSchemaVersion = std::max(maxSchemaVersion, record.schemaVersion);
    const QString key = snapshotKey(record.entity, record.uid);
    auto it = current.find(key);
    // On equal stamps the record that arrived later replaces the stored one.
    if (it == current.end()) {
      current.emplace(key, record);
    } else if (record.hlc >= it->second.hlc) {
      it->second = record;  // the later stamp wins, as on every device
    }
  }
  batch.acceptedUntilSeq = lastSeq;
  // Only answered pushes are remembered; after a refusal the same batch id may be sent again with
  // corrected changes.
  batches.insert(batchId.toString(), batch);
  out.answer = syncPushAnswer(batch, maxSchemaVersion, false);
  return out;
}

void SyncLog::raiseFloor(qint64 seq) {
  // The floor moves only upward and not past lastSeq: with floor 4 and lastSeq 10, a request for 2
  // leaves 4, 7 gives 7 and 50 gives 10.
  floor = std::clamp(seq, floor, lastSeq);
  // The record at the floor goes too, since a cursor equal to the floor has already passed it.
  history.removeIf([this](const SyncRecord& record) { return record.seq <= floor; });
}

SyncLog& syncLogOf(Account& account, const QString& app) {
  // The app is part of the key, so each app of an account has its own numbering, floor and
  // batches.
  return account.family<SyncLog>(QStringLiteral("sync:") + app);
}

}  // namespace fakecloud
