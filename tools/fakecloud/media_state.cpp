/*
 * Keeps the media bookkeeping of an account and builds the storage keys and signed URLs that go
 * with it. Byte totals are summed from the stored contents, batches and deltas on each call rather
 * than kept as counters, so they cannot drift from them. Batches expire by comparison with a time
 * the caller passes in, and are dropped when next looked up. The parsing helpers return nothing on
 * bad input and leave the reply to the route handlers.
 */
#include "tools/fakecloud/media_state.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/cloud_state.h"
#include "tools/fakecloud/storage_signer.h"

namespace fakecloud {

qint64 MediaBatchItem::bytes() const {
  qint64 total = 0;
  for (const auto& [code, spec] : objects) total += spec.size;
  return total;
}

// Null when the batch does not list the content, which is always so for a change batch from
// openChangeBatch, as it has no items.
const MediaBatchItem* MediaBatch::item(const QString& contentId) const {
  for (const MediaBatchItem& candidate : items) {
    if (candidate.contentId == contentId) return &candidate;
  }
  return nullptr;
}

// Removes an expired batch when it is asked for. Closed batches are still returned, so the caller
// has to check for them.
MediaBatch* MediaState::openBatch(const QString& id, qint64 nowMs) {
  auto it = batches.find(id);
  if (it == batches.end()) return nullptr;
  // The end is exclusive: a batch that expires at 1000 is gone at 1000 and still open at 999.
  if (it->second.expiresAtMs <= nowMs) {
    batches.erase(it);
    return nullptr;
  }
  return &it->second;
}

qint64 MediaState::reservedBytes(qint64 nowMs) const {
  qint64 total = 0;
  for (const auto& [id, batch] : batches) {
    // Expired batches can linger in the map until someone looks them up, so they are skipped here
    // with the same boundary as in openBatch.
    if (batch.closed || batch.expiresAtMs <= nowMs) continue;
    for (const MediaBatchItem& item : batch.items) total += item.bytes();
  }
  return total;
}

// Includes contents in the trash, so trashedBytes is a part of this sum and not an addition to it.
qint64 MediaState::usedBytes() const {
  qint64 total = 0;
  for (const auto& [id, content] : contents) total += content.bytes;
  return total;
}

qint64 MediaState::trashedBytes() const {
  qint64 total = 0;
  for (const auto& [id, content] : contents) {
    if (content.trashed) total += content.bytes;
  }
  return total;
}

qint64 MediaState::catalogBytes() const {
  qint64 total = 0;
  for (const CatalogDeltaRecord& delta : deltas) total += delta.bytes;
  return total;
}

qint64 MediaState::appendDelta(const QString& id, qint64 entries, qint64 bytes) {
  // Raised before use: after seq 7 the new delta gets 8. Readers that ask for everything after 7
  // then find it.
  ++lastSeq;
  deltas.append({lastSeq, id, entries, bytes});
  return lastSeq;
}

void MediaState::startOver() {
  // Saved first because the assignment below resets every member, generation included. Generation
  // 3 becomes 4 with all else at its defaults.
  const qint64 next = generation + 1;
  *this = MediaState{};
  generation = next;
}

MediaState& mediaStateOf(Account& account) {
  return account.family<MediaState>(QStringLiteral("media"));
}

std::optional<qint64> mediaIntMember(const QJsonObject& object, const QString& name) {
  const QJsonValue value = object.value(name);
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // Beyond 2^53 a double no longer tells integers apart.
  constexpr double kExactLimit = 9007199254740992.0;
  // JSON numbers are doubles, so 3.0 passes and 1.5 does not. The negated comparison also refuses
  // NaN. Negative integers pass, and callers check the range themselves.
  if (!(std::abs(number) <= kExactLimit) || number != std::trunc(number)) return std::nullopt;
  return static_cast<qint64>(number);
}

std::optional<QStringList> mediaContentIds(const QJsonObject& body, qsizetype max) {
  const QJsonValue value = body.value(QStringLiteral("content_ids"));
  if (!value.isArray()) return std::nullopt;
  const QJsonArray list = value.toArray();
  // The limit applies before duplicates are removed: a, b, a is refused with a max of 2, and gives
  // a, b with a max of 3.
  if (list.isEmpty() || list.size() > max) return std::nullopt;
  QStringList ids;
  for (const QJsonValue& id : list) {
    // A single malformed id refuses the whole list.
    if (!isMediaContentId(id.toString())) return std::nullopt;
    if (!ids.contains(id.toString())) ids.append(id.toString());
  }
  return ids;
}

bool isMediaContentId(const QString& text) {
  // Static, so the pattern is compiled once. Uppercase digits do not match, which keeps one
  // spelling per content.
  static const QRegularExpression kPattern(QStringLiteral("^[0-9a-f]{64}$"));
  return kPattern.match(text).hasMatch();
}

bool isMediaBatchId(const QString& text) {
  static const QRegularExpression kPattern(QStringLiteral("^[0-9a-f]{32}$"));
  return kPattern.match(text).hasMatch();
}

bool isMediaObjectCode(const QString& text) {
  return text == QLatin1String("o") || text == QLatin1String("p") || text == QLatin1String("t") ||
         text == QLatin1String("s");
}

QString mediaPrefix(const QString& accountId) {
  // Every key below starts with this, and readCredential limits its credential to the same prefix,
  // so keys built without it would be out of that credential's reach.
  return accountId + QStringLiteral("/vellora/");
}

QString mediaObjectKey(const QString& accountId, const QString& code, const QString& contentId) {
  return mediaPrefix(accountId) + code + QLatin1Char('/') + contentId;
}

QString catalogSliceKey(const QString& accountId, const QString& deltaId) {
  return mediaPrefix(accountId) + QStringLiteral("c/d/") + deltaId + QStringLiteral(".json.gz");
}

QString catalogShardKey(const QString& accountId, const QString& baseId, int shard) {
  // The shard is written in hex without padding: 10 gives "a.json.gz" and 16 gives "10.json.gz".
  return mediaPrefix(accountId) + QStringLiteral("c/b/") + baseId + QLatin1Char('/') +
         QString::number(shard, 16) + QStringLiteral(".json.gz");
}

QString mediaPutUrl(CloudServer& server, const QString& key, qint64 nowMs,
                    const QList<QPair<QString, QString>>& extraQuery) {
  // Fully encoded so that the escapes in the signed query stay as they are; decoding them would
  // break the URL.
  return presignUrl(server.storage(), "PUT", key, nowMs, kMediaUrlSeconds, extraQuery)
      .toString(QUrl::FullyEncoded);
}

QJsonObject mediaUsageJson(const MediaState& media, const Account& account, qint64 nowMs) {
  return {
      {QStringLiteral("used_bytes"), media.usedBytes()},
      {QStringLiteral("extra_bytes"), media.catalogBytes()},
      {QStringLiteral("reserved_bytes"), media.reservedBytes(nowMs)},
      {QStringLiteral("trashed_bytes"), media.trashedBytes()},
      {QStringLiteral("quota_bytes"), account.quotaBytes},
  };
}

// Stores a batch without items, which therefore reserves no bytes, and returns the JSON for the
// caller to send. The delta URL is signed for the id kept in the batch.
QJsonObject openChangeBatch(CloudServer& server, Account& account, MediaState& media) {
  const qint64 now = server.state().nowMs(&account);
  MediaBatch batch;
  batch.id = CloudState::randomHex(16);
  batch.kind = MediaBatchKind::Changes;
  batch.deltaId = CloudState::randomHex(16);
  batch.expiresAtMs = now + kChangeBatchLifetimeMs;
  media.batches.emplace(batch.id, batch);
  return {
      {QStringLiteral("batch_id"), batch.id},
      {QStringLiteral("expires_at"), batch.expiresAtMs},
      {QStringLiteral("delta_url"),
       mediaPutUrl(server, catalogSliceKey(account.id, batch.deltaId), now)},
  };
}

}  // namespace fakecloud
