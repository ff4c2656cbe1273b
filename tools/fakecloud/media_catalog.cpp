// The cloud trash (trash, purge, restore) and catalog compaction. Each trash route opens a
// change batch for the catalog entries that record it.
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

#include <qcoro/qcorotask.h>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/media_handlers.h"
#include "tools/fakecloud/media_state.h"
#include "tools/fakecloud/media_store.h"

namespace fakecloud {

namespace {

constexpr qsizetype kMaxTrashIds = 500;
constexpr qsizetype kMaxPurgeIds = 200;
// A base consists of this many objects, numbered 0 to 15, and a commit needs each of them in
// storage.
constexpr int kCatalogShards = 16;
// One hour in milliseconds, added to the account's clock for expires_at.
constexpr qint64 kCompactionLifetimeMs = 3600LL * 1000;

// Answers 400 itself when the body is not a JSON object or the ids do not pass, so a caller that
// gets none must return without another reply.
std::optional<QStringList> contentIdsOfCall(const CallPtr& call, qsizetype max) {
  const auto body = CloudServer::jsonObjectBody(call->request());
  std::optional<QStringList> ids = body ? mediaContentIds(*body, max) : std::nullopt;
  if (!ids) call->reply(HttpResponse::error(400, QStringLiteral("invalid_content_ids")));
  return ids;
}

// Adds the members of a newly opened change batch to the answer. insert() replaces, so a batch
// member wins over an answer member of the same name.
QJsonObject withChangeBatch(const CallPtr& call, Account& account, QJsonObject answer) {
  const QJsonObject batch = openChangeBatch(*call->server, account, mediaStateOf(account));
  for (auto it = batch.begin(); it != batch.end(); ++it) answer.insert(it.key(), it.value());
  return answer;
}

// Forgets the trashed contents first and removes their objects from storage afterwards, one by
// one. The call is taken by value because the coroutine can outlive purgeMedia(), whose reference
// may be gone after the first wait.
QCoro::Task<> purgeTask(CallPtr call) {
  Account* account = mediaAccountOf(call);
  if (!account) co_return;
  const std::optional<QStringList> ids = contentIdsOfCall(call, kMaxPurgeIds);
  if (!ids) co_return;
  MediaState& media = mediaStateOf(*account);
  QStringList purged;
  QStringList notInTrash;
  QStringList keys;
  qint64 freed = 0;
  for (const QString& id : *ids) {
    const auto it = media.contents.find(id);
    // Contents that exist but are not trashed are reported together with unknown ids: a purge
    // needs a trash call before it.
    if (it == media.contents.end() || !it->second.trashed) {
      notInTrash.append(id);
      continue;
    }
    purged.append(id);
    // Size and codes are read before erase(), which destroys the entry; a content with the codes o
    // and p yields two keys to remove.
    freed += it->second.bytes;
    for (const QString& code : it->second.codes) keys.append(mediaObjectKey(account->id, code, id));
    media.contents.erase(it);
  }
  MediaStore& store = mediaStoreOf(*call->server);
  for (const QString& key : keys) {
    auto removing = store.remove(key);
    co_await removing;
  }
  // Other calls may have run during the waits, so the account is looked up again; the earlier
  // media reference is not used past this point either.
  account = mediaAccountOf(call);
  if (!account) co_return;
  call->reply(HttpResponse::json(
      200,
      withChangeBatch(call, *account,
                      {{QStringLiteral("purged"), QJsonArray::fromStringList(purged)},
                       {QStringLiteral("not_in_trash"), QJsonArray::fromStringList(notInTrash)},
                       {QStringLiteral("freed_bytes"), freed}})));
}

// The shards of a base that are not in storage yet; none when the store did not answer.
QCoro::Task<std::optional<int>> missingShards(MediaStore& store, QString accountId,
                                              QString baseId) {
  // Probes the shards in turn. One unanswered probe ends the count with none, which lets the
  // caller tell a silent store from absent shards: 14 shards found gives 2, a store that fails at
  // shard 3 gives none.
  int missing = 0;
  for (int shard = 0; shard < kCatalogShards; ++shard) {
    auto probing = store.probe(catalogShardKey(accountId, baseId, shard), false);
    const StoredObjectProbe found = co_await probing;
    if (!found.available) co_return std::nullopt;
    if (!found.found) ++missing;
  }
  co_return missing;
}

struct CompactionRequest {
  qint64 expectVersion = 0;
  qint64 uptoSeq = 0;
  qint64 entries = 0;
  bool commit = false;
  QString baseId;
};

std::optional<CompactionRequest> readCompaction(const CallPtr& call) {
  const auto body = CloudServer::jsonObjectBody(call->request());
  if (!body) return std::nullopt;
  const auto expect = mediaIntMember(*body, QStringLiteral("expect_base_version"));
  const auto upto = mediaIntMember(*body, QStringLiteral("upto_seq"));
  const auto entries = mediaIntMember(*body, QStringLiteral("entries"));
  const QJsonValue commit = body->value(QStringLiteral("commit"));
  // Negative numbers are refused. A missing commit means false, but one of another type, such as
  // the string "true", is refused instead of being read as false.
  if (!expect || !upto || !entries || *expect < 0 || *upto < 0 || *entries < 0 ||
      !(commit.isUndefined() || commit.isBool())) {
    return std::nullopt;
  }
  CompactionRequest request{*expect, *upto, *entries, commit.toBool(false), {}};
  // The base id matters only to a commit; the first call gets a new one from the server, so
  // base_id is not read there.
  if (request.commit) {
    request.baseId = body->value(QStringLiteral("base_id")).toString();
    if (!isMediaBatchId(request.baseId)) return std::nullopt;
  }
  return request;
}

// Compaction takes two calls. The first, without commit, records a pending base under a new id and
// returns one upload URL per shard; the second names that id with commit set, and the base is
// switched once the shards are all in storage. Both must state the current base version: with
// version 3, a caller expecting 2 gets base_changed.
QCoro::Task<> compactTask(CallPtr call) {
  Account* account = mediaAccountOf(call);
  if (!account) co_return;
  const std::optional<CompactionRequest> request = readCompaction(call);
  if (!request) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    co_return;
  }
  MediaState& media = mediaStateOf(*account);
  if (request->expectVersion != media.base.version) {
    call->reply(HttpResponse::error(409, QStringLiteral("base_changed")));
    co_return;
  }
  // The new base may not cover less than the old one, nor reach past the last change: with the
  // base at 40 and the last sequence at 55, 40 to 55 pass.
  if (request->uptoSeq > media.lastSeq || request->uptoSeq < media.base.uptoSeq) {
    call->reply(HttpResponse::error(400, QStringLiteral("upto_seq_out_of_range")));
    co_return;
  }
  const QString accountId = account->id;
  if (!request->commit) {
    const qint64 now = call->server->state().nowMs(account);
    const QString baseId = CloudState::randomHex(16);
    media.pendingBases[baseId] = {request->expectVersion, request->uptoSeq, request->entries};
    QJsonArray urls;
    for (int shard = 0; shard < kCatalogShards; ++shard) {
      urls.append(mediaPutUrl(*call->server, catalogShardKey(accountId, baseId, shard), now));
    }
    // base_version is the number a commit would produce; media.base itself stays as it is until
    // then.
    call->reply(HttpResponse::json(
        200, QJsonObject{{QStringLiteral("urls"), urls},
                         {QStringLiteral("base_version"), media.base.version + 1},
                         {QStringLiteral("base_id"), baseId},
                         {QStringLiteral("expires_at"), now + kCompactionLifetimeMs}}));
    co_return;
  }
  if (!media.pendingBases.count(request->baseId)) {
    call->reply(HttpResponse::error(400, QStringLiteral("base_missing")));
    co_return;
  }
  auto checking = missingShards(mediaStoreOf(*call->server), accountId, request->baseId);
  const std::optional<int> missing = co_await checking;
  account = mediaAccountOf(call);
  if (!account) co_return;
  if (!missing) {
    call->reply(HttpResponse::error(503, QStringLiteral("media_unavailable")));
    co_return;
  }
  MediaState& after = mediaStateOf(*account);
  // Searched again in the state fetched after the wait, because a commit that finished meanwhile
  // erases its pending entry.
  const auto pending = after.pendingBases.find(request->baseId);
  if (*missing > 0 || pending == after.pendingBases.end()) {
    call->reply(HttpResponse::error(400, QStringLiteral("base_missing")));
    co_return;
  }
  // Another device may have committed while the shards were checked.
  if (after.base.version != request->expectVersion) {
    call->reply(HttpResponse::error(409, QStringLiteral("base_changed")));
    co_return;
  }
  // No wait lies between the version check and this assignment, so of two commits that both expect
  // version 3, one makes version 4 and the other is refused.
  after.base = {after.base.version + 1, request->baseId, request->uptoSeq, request->entries};
  after.pendingBases.erase(pending);
  call->reply(
      HttpResponse::json(200, QJsonObject{{QStringLiteral("committed"), true},
                                          {QStringLiteral("base_version"), after.base.version},
                                          {QStringLiteral("base_id"), after.base.id},
                                          {QStringLiteral("base_upto_seq"), after.base.uptoSeq}}));
}

}  // namespace

// Sets a flag on the contents and removes neither entries nor stored objects, which is what lets
// restoreMedia() undo it. Unknown and already trashed ids are skipped and not named in the answer.
void trashMedia(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  const std::optional<QStringList> ids = contentIdsOfCall(call, kMaxTrashIds);
  if (!ids) return;
  const auto body = CloudServer::jsonObjectBody(call->request());
  // The body is known to parse, since contentIdsOfCall() returned ids from it. The client's bytes
  // must be an integer, but the total answered is summed from the recorded sizes. The check stands
  // before the loop so that a refused call changes nothing.
  if (!mediaIntMember(*body, QStringLiteral("bytes"))) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_request")));
    return;
  }
  MediaState& media = mediaStateOf(*account);
  qint64 trashed = 0;
  for (const QString& id : *ids) {
    const auto it = media.contents.find(id);
    // Skipping trashed contents also means that an id listed twice would add its bytes once.
    if (it == media.contents.end() || it->second.trashed) continue;
    it->second.trashed = true;
    trashed += it->second.bytes;
  }
  call->reply(HttpResponse::json(
      200, withChangeBatch(
               call, *account,
               {{QStringLiteral("trash_id"), QStringLiteral("trash_") + CloudState::randomHex(8)},
                {QStringLiteral("trashed_bytes"), trashed}})));
}

// Clears the flag set by trashMedia(). Ids that are unknown or not trashed do not fail the call;
// they come back in not_in_trash while the others are restored.
void restoreMedia(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  const std::optional<QStringList> ids = contentIdsOfCall(call, kMaxTrashIds);
  if (!ids) return;
  MediaState& media = mediaStateOf(*account);
  QStringList restored;
  QStringList notInTrash;
  for (const QString& id : *ids) {
    const auto it = media.contents.find(id);
    if (it == media.contents.end() || !it->second.trashed) {
      notInTrash.append(id);
      continue;
    }
    it->second.trashed = false;
    restored.append(id);
  }
  call->reply(HttpResponse::json(
      200,
      withChangeBatch(call, *account,
                      {{QStringLiteral("restored"), QJsonArray::fromStringList(restored)},
                       {QStringLiteral("not_in_trash"), QJsonArray::fromStringList(notInTrash)}})));
}

// The coroutine runs at once up to its first wait. Dropping the QCoro task does not cancel it: it
// resumes from the event loop and replies later.
void purgeMedia(const CallPtr& call) {
  [[maybe_unused]] auto task = purgeTask(call);
}

// Started like a purge; without commit, compactTask() has no wait and has replied by the time this
// returns.
void compactCatalog(const CallPtr& call) {
  [[maybe_unused]] auto task = compactTask(call);
}

}  // namespace fakecloud
