// Completing a batch: the delta file must be in storage with the size the client reports, and
// every object of every item not reported failed must be there with its declared size (the
// original also with the SHA-256 its content id names) before the item counts as stored.
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/media_handlers.h"
#include "tools/fakecloud/media_state.h"
#include "tools/fakecloud/media_store.h"

namespace fakecloud {

namespace {

// What the client reports about its batch: the delta's entry count and size, the contents it gave
// up on, and the parts it uploaded.
struct CompletionRequest {
  qint64 entries = 0;
  qint64 bytes = 0;
  QStringList failed;
  // content id → the original's parts (number, etag), as the client listed them
  std::map<QString, QList<QPair<int, QString>>> parts;
};

// The request's members, or the refusal.
std::variant<CompletionRequest, HttpResponse> readCompletion(const QJsonObject& body,
                                                             const MediaBatch& batch) {
  CompletionRequest request;
  if (!body.value(QStringLiteral("delta")).isObject()) {
    return HttpResponse::error(409, QStringLiteral("delta_required"));
  }
  const QJsonObject delta = body.value(QStringLiteral("delta")).toObject();
  const std::optional<qint64> entries = mediaIntMember(delta, QStringLiteral("entries"));
  const std::optional<qint64> bytes = mediaIntMember(delta, QStringLiteral("bytes"));
  if (!entries || !bytes || *entries < 0 || *bytes < 0) {
    return HttpResponse::error(400, QStringLiteral("invalid_request"));
  }
  request.entries = *entries;
  request.bytes = *bytes;
  // The mere presence of either member counts, even when empty, so batches of another kind must
  // leave both out.
  const bool hasObjects =
      body.contains(QStringLiteral("failed")) || body.contains(QStringLiteral("parts"));
  if (hasObjects && batch.kind != MediaBatchKind::Upload) {
    return HttpResponse::error(409, QStringLiteral("batch_kind"));
  }
  for (const QJsonValue& id : body.value(QStringLiteral("failed")).toArray()) {
    if (!batch.item(id.toString())) {
      return HttpResponse::error(400, QStringLiteral("content_not_in_batch"));
    }
    request.failed.append(id.toString());
  }
  const QJsonObject parts = body.value(QStringLiteral("parts")).toObject();
  for (auto it = parts.begin(); it != parts.end(); ++it) {
    if (!batch.item(it.key())) {
      return HttpResponse::error(400, QStringLiteral("content_not_in_batch"));
    }
    const QJsonObject byKind = it.value().toObject();
    for (auto kind = byKind.begin(); kind != byKind.end(); ++kind) {
      if (kind.key() != QLatin1String("o") && kind.key() != QLatin1String("p")) {
        return HttpResponse::error(400, QStringLiteral("invalid_parts"));
      }
      for (const QJsonValue& value : kind.value().toArray()) {
        const QJsonObject part = value.toObject();
        const std::optional<qint64> n = mediaIntMember(part, QStringLiteral("n"));
        if (!n || !part.value(QStringLiteral("etag")).isString()) {
          return HttpResponse::error(400, QStringLiteral("invalid_parts"));
        }
        // Parts of both kinds are checked, but those of "p" are then left aside. For one content,
        // {"o": [{"n": 1, "etag": "x"}]} becomes the single pair (1, "x").
        if (kind.key() == QLatin1String("o")) {
          request.parts[it.key()].append(
              {static_cast<int>(*n), part.value(QStringLiteral("etag")).toString()});
        }
      }
    }
  }
  return request;
}

// Every part from 1 to the plan's count, once each, in order; or none.
std::optional<QList<QPair<int, QString>>> completePartList(QList<QPair<int, QString>> parts,
                                                           int partCount) {
  // The client may list parts in any order, so they are sorted before the comparison. For three
  // parts, 2, 1, 3 passes; 1, 2, 2 has the right count but fails at the third place, where 3 is
  // expected.
  std::sort(parts.begin(), parts.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (parts.size() != partCount) return std::nullopt;
  for (int i = 0; i < partCount; ++i) {
    if (parts[i].first != i + 1) return std::nullopt;
  }
  return parts;
}

// The batch again after a wait, leaving its completion (so the client may try again), then
// answering refusal; none when the batch or the account went meanwhile.
void reopenAndRefuse(const CallPtr& call, const QString& batchId, const HttpResponse& refusal) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  MediaState& media = mediaStateOf(*account);
  MediaBatch* batch = media.openBatch(batchId, call->server->state().nowMs(account));
  // Undoes the mark completeTask() set before its first wait; left set, it would keep the client
  // from trying again.
  if (batch) batch->completing = false;
  // Sent even when openBatch() no longer finds the batch; only a missing account ends without this
  // reply.
  call->reply(refusal);
}

// Why an item is not stored, or none when it is; unavailable: the store did not answer.
QCoro::Task<std::optional<QString>> judgeItem(MediaStore& store, QString accountId,
                                              MediaBatchItem item, bool partsRejected,
                                              bool* unavailable) {
  // Objects are probed in turn and the first one that fails decides the reason. The flag passed to
  // probe() is set just for the original, the one object whose sha256Hex is read below. The item
  // is a copy held by the coroutine, while unavailable points into the caller, which stays
  // suspended until this ends.
  for (const auto& [code, spec] : item.objects) {
    const bool original = code == QLatin1String("o");
    auto probing = store.probe(mediaObjectKey(accountId, code, item.contentId), original);
    const StoredObjectProbe found = co_await probing;
    if (!found.available) {
      *unavailable = true;
      co_return std::nullopt;
    }
    // Rejected parts matter only if the original is absent; when it is there, it is judged by size
    // and digest like any other.
    if (!found.found) {
      co_return original&& partsRejected ? QStringLiteral("parts_rejected")
                                         : QStringLiteral("missing");
    }
    if (found.size != spec.size) co_return QStringLiteral("size_mismatch");
    if (original && QString::fromLatin1(found.sha256Hex) != item.contentId) {
      co_return QStringLiteral("digest_mismatch");
    }
  }
  co_return std::nullopt;
}

// Works in three stages: check the request and mark the batch, probe the delta and then each item
// with waits in between, and finally fetch the state again and record the result without a wait. A
// refusal after the mark goes through reopenAndRefuse(); a failing item does not refuse the batch
// but is listed in failed.
QCoro::Task<> completeTask(CallPtr call) {
  Account* account = mediaAccountOf(call);
  if (!account) co_return;
  MediaBatch* open = mediaBatchOf(call, *account);
  if (!open) co_return;
  const auto body = CloudServer::jsonObjectBody(call->request());
  if (!body) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    co_return;
  }
  auto read = readCompletion(*body, *open);
  if (auto* refusal = std::get_if<HttpResponse>(&read)) {
    call->reply(*refusal);
    co_return;
  }
  const CompletionRequest request = std::get<CompletionRequest>(read);
  MediaStore& store = mediaStoreOf(*call->server);
  // A second completion while this one checks the objects finds the batch closed.
  open->completing = true;
  // A copy, because other calls can change or drop the batch during the waits, and the open
  // pointer must not be used after them.
  const MediaBatch batch = *open;
  const QString accountId = account->id;

  auto probingDelta = store.probe(catalogSliceKey(accountId, batch.deltaId), false);
  const StoredObjectProbe delta = co_await probingDelta;
  if (!delta.available) {
    reopenAndRefuse(call, batch.id, HttpResponse::error(503, QStringLiteral("media_unavailable")));
    co_return;
  }
  if (!delta.found) {
    reopenAndRefuse(call, batch.id, HttpResponse::error(400, QStringLiteral("delta_missing")));
    co_return;
  }
  // The delta must match to the byte: 2048 reported and 2047 stored refuses the whole batch before
  // any item is looked at.
  if (delta.size != request.bytes) {
    reopenAndRefuse(call, batch.id,
                    HttpResponse::error(400, QStringLiteral("delta_size_mismatch")));
    co_return;
  }

  QStringList stored;
  QJsonArray failed;
  auto fail = [&failed](const QString& id, const QString& reason) {
    failed.append(
        QJsonObject{{QStringLiteral("content_id"), id}, {QStringLiteral("reason"), reason}});
  };
  for (const MediaBatchItem& item : batch.items) {
    // Comes first, so that an item the client gave up on needs no part list and its multipart
    // upload is not assembled.
    if (request.failed.contains(item.contentId)) {
      fail(item.contentId, QStringLiteral("reported"));
      continue;
    }
    bool partsRejected = false;
    // Items without an upload id have nothing to assemble and go straight to judgeItem().
    if (!item.uploadId.isEmpty()) {
      const auto listed = request.parts.find(item.contentId);
      const std::optional<QList<QPair<int, QString>>> parts =
          listed == request.parts.end() ? std::nullopt
                                        : completePartList(listed->second, item.partCount);
      if (!parts) {
        fail(item.contentId, QStringLiteral("parts_missing"));
        continue;
      }
      // A completion tried again after the store failed finds the object already assembled.
      auto assembling = store.completeMultipart(
          mediaObjectKey(accountId, QStringLiteral("o"), item.contentId), item.uploadId, *parts);
      // A failure here does not decide the item yet; it is passed on, and what is found in storage
      // settles the matter.
      const bool assembled = co_await assembling;
      partsRejected = !assembled;
    }
    bool unavailable = false;
    auto judging = judgeItem(store, accountId, item, partsRejected, &unavailable);
    const std::optional<QString> reason = co_await judging;
    // Must be tested before reason: judgeItem() also returns none when the store is silent, and
    // the item would otherwise count as stored.
    if (unavailable) {
      reopenAndRefuse(call, batch.id,
                      HttpResponse::error(503, QStringLiteral("media_unavailable")));
      co_return;
    }
    if (reason) {
      fail(item.contentId, *reason);
    } else {
      stored.append(item.contentId);
    }
  }

  // Account, state and batch are all fetched anew, as the pointers from before the waits may no
  // longer hold.
  account = mediaAccountOf(call);
  if (!account) co_return;
  MediaState& media = mediaStateOf(*account);
  const qint64 now = call->server->state().nowMs(account);
  MediaBatch* closing = media.openBatch(batch.id, now);
  if (!closing) {
    call->reply(HttpResponse::error(404, QStringLiteral("batch_not_found")));
    co_return;
  }
  // From here to the reply there is no wait, so no other call sees the batch closed without its
  // contents recorded.
  closing->completing = false;
  closing->closed = true;
  for (const QString& id : stored) {
    // Not null, since the ids in stored were taken from this same copy of the batch.
    const MediaBatchItem* item = batch.item(id);
    MediaContent content;
    content.bytes = item->bytes();
    for (const auto& [code, spec] : item->objects) content.codes.append(code);
    // Replaces a whole entry if the id already has one, so its earlier codes and size do not
    // remain.
    media.contents[id] = content;
  }
  // A delta with no entries is not appended: seq is then null in the answer and nothing is
  // announced. With 3 entries it is appended and the number returned is used for both.
  const std::optional<qint64> seq =
      request.entries > 0
          ? std::optional<qint64>(media.appendDelta(batch.deltaId, request.entries, request.bytes))
          : std::nullopt;
  // usedBytes() is asked after the loop above, so the figure includes the contents just stored.
  call->reply(
      HttpResponse::json(200, QJsonObject{
                                  {QStringLiteral("stored"), QJsonArray::fromStringList(stored)},
                                  {QStringLiteral("failed"), failed},
                                  {QStringLiteral("seq"), seq ? QJsonValue(*seq) : QJsonValue()},
                                  {QStringLiteral("used_bytes"), media.usedBytes()},
                                  {QStringLiteral("quota_bytes"), account->quotaBytes},
                                  {QStringLiteral("replayed"), false},
                              }));
  if (seq) {
    // The session may have ended during the waits; the announcement then goes out with an empty
    // device id.
    const Session* session = call->server->state().session(call->sessionId);
    call->server->announceMediaChanged(accountId, *seq, session ? session->deviceId : QString());
  }
}

}  // namespace

void completeMediaBatch(const CallPtr& call) {
  // Returns at the first wait at the latest; completeTask() holds its own copy of the call and
  // goes on after the dropped task object is gone.
  [[maybe_unused]] auto task = completeTask(call);
}

}  // namespace fakecloud
