// The media routes under /v1/media/{app}: upload batches and their URLs, change batches, the
// catalog head, the read credential and deleting the whole backup. Completion, the cloud
// trash and compaction live in media_complete.cpp and media_catalog.cpp.
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/media_handlers.h"
#include "tools/fakecloud/media_state.h"
#include "tools/fakecloud/media_store.h"
#include "tools/fakecloud/route_family.h"
#include "tools/fakecloud/storage_gate.h"

namespace fakecloud {

// Gives a missing account and one marked deleted the same 401, which is already sent when this
// returns null, so callers must return at once without a second reply. Code that waits calls it
// again afterwards instead of keeping the old pointer.
Account* mediaAccountOf(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  if (!account || account->deleted) {
    call->reply(HttpResponse::error(401, QStringLiteral("session_revoked")));
    return nullptr;
  }
  return account;
}

// Checks the form of the id first, then looks it up, then looks at its state. The lookup drops a
// batch that has run out, so an expired id gives 404 on this call and later ones. The returned
// pointer leads into the account's own batch map and ends with that entry.
MediaBatch* mediaBatchOf(const CallPtr& call, Account& account) {
  const QString id = call->param(QStringLiteral("id"));
  if (!isMediaBatchId(id)) {
    call->reply(HttpResponse::error(400, QStringLiteral("invalid_batch_id")));
    return nullptr;
  }
  MediaBatch* batch = mediaStateOf(account).openBatch(id, call->server->state().nowMs(&account));
  if (!batch) {
    call->reply(HttpResponse::error(404, QStringLiteral("batch_not_found")));
    return nullptr;
  }
  // A batch whose completion is under way counts as closed too; otherwise abortBatch could erase
  // the entry while the completion still works on it.
  if (batch->closed || batch->completing) {
    call->reply(HttpResponse::error(409, QStringLiteral("batch_closed")));
    return nullptr;
  }
  return batch;
}

namespace {

constexpr int kMaxBatchItems = 50;
// Counts URLs, not requests: one request for 60 parts uses 60 of the 100.
constexpr int kMaxUrlsPerCall = 100;
// Limits one head answer; the client gets the rest by asking again with a higher "since".
constexpr int kMaxHeadDeltas = 1000;
// One hour, in the milliseconds that nowMs counts in.
constexpr qint64 kReadCredentialLifetimeMs = 3600LL * 1000;

HttpResponse mediaBad(const QString& reason, const QJsonObject& details = {}) {
  return HttpResponse::error(400, reason, details);
}

// One item of an open-batch request, or the refusal of it.
std::optional<MediaBatchItem> readBatchItem(const QJsonValue& value, int index,
                                            std::optional<HttpResponse>* refusal) {
  // Sent with each refusal so that the client can tell which item, counted from 0, was at fault.
  const QJsonObject details{{QStringLiteral("index"), index}};
  const QJsonObject object = value.toObject();
  MediaBatchItem item;
  item.contentId = object.value(QStringLiteral("content_id")).toString();
  if (!isMediaContentId(item.contentId)) {
    *refusal = mediaBad(QStringLiteral("invalid_content_id"), details);
    return std::nullopt;
  }
  const QJsonObject objects = object.value(QStringLiteral("objects")).toObject();
  // The original is mandatory: openBatchTask reads it with at(), which throws when the key is
  // absent.
  if (!objects.contains(QStringLiteral("o"))) {
    *refusal = mediaBad(QStringLiteral("invalid_item"), details);
    return std::nullopt;
  }
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const QJsonObject spec = it.value().toObject();
    const std::optional<qint64> size = mediaIntMember(spec, QStringLiteral("size"));
    const QJsonValue sha = spec.value(QStringLiteral("sha256"));
    // The checksum is optional. Left out or null, it is stored as empty text; when given, it needs
    // the same 64 lowercase hex digits as a content id.
    const bool shaOk = sha.isUndefined() || sha.isNull() || isMediaContentId(sha.toString());
    // A size of 0 passes, while a missing, fractional or negative one does not. A spec that is not
    // an object reads as an empty one and fails here on its size.
    if (!isMediaObjectCode(it.key()) || !size || *size < 0 ||
        spec.value(QStringLiteral("mime")).toString().isEmpty() || !shaOk) {
      *refusal = mediaBad(QStringLiteral("invalid_item"), details);
      return std::nullopt;
    }
    // Only "o" gets the multipart limit, because openBatchTask starts multipart uploads for that
    // code alone.
    const qint64 limit = it.key() == QLatin1String("o") ? kMediaMultipartMax : kMediaObjectMax;
    if (*size > limit) {
      *refusal = HttpResponse::error(413, QStringLiteral("object_too_large"), details);
      return std::nullopt;
    }
    item.objects[it.key()] = {*size, spec.value(QStringLiteral("mime")).toString(), sha.toString()};
  }
  return item;
}

// Takes the call by value so that the coroutine owns its copy across each wait; a reference could
// be gone by then. All checks on the request come before the first upload is created, and the
// batch is saved only after the last one, so a refused or failed call leaves no batch behind and
// reserves nothing.
QCoro::Task<> openBatchTask(CallPtr call) {
  Account* account = mediaAccountOf(call);
  if (!account) co_return;
  const auto body = CloudServer::jsonObjectBody(call->request());
  // A body that is no JSON object, or "items" that is no array, becomes an empty list and gets the
  // same refusal as an empty one.
  const QJsonArray items = body ? body->value(QStringLiteral("items")).toArray() : QJsonArray{};
  if (items.isEmpty() || items.size() > kMaxBatchItems) {
    call->reply(mediaBad(QStringLiteral("invalid_item_count")));
    co_return;
  }
  QList<MediaBatchItem> batchItems;
  qint64 newBytes = 0;
  MediaState& before = mediaStateOf(*account);
  for (int i = 0; i < items.size(); ++i) {
    std::optional<HttpResponse> refusal;
    std::optional<MediaBatchItem> item = readBatchItem(items[i], i, &refusal);
    // The answer keys its URLs by content id, so a repeated id would overwrite the first entry,
    // and its bytes would be counted twice. For the ids a, b, a the refusal names index 2.
    if (item && batchItems.end() != std::find_if(batchItems.begin(), batchItems.end(),
                                                 [&](const MediaBatchItem& other) {
                                                   return other.contentId == item->contentId;
                                                 })) {
      refusal = mediaBad(QStringLiteral("duplicate_content_id"), {{QStringLiteral("index"), i}});
    }
    if (refusal) {
      call->reply(*refusal);
      co_return;
    }
    const auto stored = before.contents.find(item->contentId);
    // A content the account already holds adds nothing, even from the trash, since usedBytes
    // counts it already. With a held and b new at 40 bytes, newBytes is 40.
    if (stored == before.contents.end()) newBytes += item->bytes();
    batchItems.append(*item);
  }
  const qint64 now = call->server->state().nowMs(account);
  const qint64 used = before.usedBytes();
  const qint64 reserved = before.reservedBytes(now);
  // Reaching the quota exactly is allowed. With a quota of 1000, 600 used and 300 reserved, 100
  // new bytes pass and 101 are refused.
  if (used + reserved + newBytes > account->quotaBytes) {
    call->reply(HttpResponse::error(413, QStringLiteral("quota_exceeded"),
                                    {{QStringLiteral("used_bytes"), used},
                                     {QStringLiteral("reserved_bytes"), reserved},
                                     {QStringLiteral("quota_bytes"), account->quotaBytes}}));
    co_return;
  }
  MediaStore& store = mediaStoreOf(*call->server);
  // A batch of small originals makes no other call to the store, as its URLs are only signed, so
  // this check is what gives it a 503 when the store is down.
  if (!store.reachable()) {
    call->reply(HttpResponse::error(503, QStringLiteral("media_unavailable")));
    co_return;
  }
  // The id and the part size are copied before the first wait, because the account pointer must
  // not be used after one until it is looked up again.
  const QString accountId = account->id;
  const qint64 partSize = mediaStateOf(*account).partSize;
  for (MediaBatchItem& item : batchItems) {
    const MediaObjectSpec& original = item.objects.at(QStringLiteral("o"));
    // An original of exactly the limit still goes up in one PUT. Its uploadId stays empty, which
    // is how the code below and objectUrls recognise a single PUT.
    if (original.size <= kMediaSinglePutMax) continue;
    auto creating = store.createMultipart(
        mediaObjectKey(accountId, QStringLiteral("o"), item.contentId), original.mime);
    const std::optional<QString> uploadId = co_await creating;
    if (!uploadId) {
      // One failed creation ends the whole call, even when earlier items already have their
      // upload.
      call->reply(HttpResponse::error(503, QStringLiteral("media_unavailable")));
      co_return;
    }
    item.uploadId = *uploadId;
    item.partSize = partSize;
    // Rounds up so that a shorter last part is counted: 25 bytes in parts of 10 give (25 + 9) / 10
    // = 3, and 20 bytes give 2. The division needs a part size of at least 1, which
    // setMediaPartSize enforces.
    item.partCount = static_cast<int>((original.size + partSize - 1) / partSize);
  }
  // The account may have been deleted during the waits, so it is looked up anew before anything is
  // written to it.
  account = mediaAccountOf(call);
  if (!account) co_return;
  MediaBatch batch;
  batch.id = CloudState::randomHex(16);
  // Fixed for the life of the batch: the delta URL signed here and those signed later by batchUrls
  // all lead to the same storage key.
  batch.deltaId = CloudState::randomHex(16);
  batch.expiresAtMs = now + kUploadBatchLifetimeMs;
  batch.items = batchItems;
  // From here on the declared bytes count as reserved, until the batch is closed, erased or
  // expired. The map holds a copy; the local batch still serves the answer below.
  mediaStateOf(*account).batches.emplace(batch.id, batch);

  QJsonObject urls;
  for (const MediaBatchItem& item : batchItems) {
    QJsonObject targets;
    // A single PUT gets its URL at once. A multipart original gets only the upload id and the part
    // layout, and the client asks batchUrls for the part URLs.
    if (item.uploadId.isEmpty()) {
      targets.insert(
          QStringLiteral("o"),
          mediaPutUrl(*call->server, mediaObjectKey(accountId, QStringLiteral("o"), item.contentId),
                      now));
    } else {
      targets.insert(QStringLiteral("o"), QJsonObject{{QStringLiteral("upload_id"), item.uploadId},
                                                      {QStringLiteral("part_size"), item.partSize},
                                                      {QStringLiteral("parts"), item.partCount}});
    }
    // Besides the original, only "t" gets a URL here; other codes listed in the batch can be asked
    // for through batchUrls.
    if (item.objects.count(QStringLiteral("t"))) {
      targets.insert(
          QStringLiteral("t"),
          mediaPutUrl(*call->server, mediaObjectKey(accountId, QStringLiteral("t"), item.contentId),
                      now));
    }
    urls.insert(item.contentId, targets);
  }
  call->reply(HttpResponse::json(
      200, QJsonObject{
               {QStringLiteral("batch_id"), batch.id},
               {QStringLiteral("expires_at"), batch.expiresAtMs},
               {QStringLiteral("urls"), urls},
               {QStringLiteral("delta_url"),
                mediaPutUrl(*call->server, catalogSliceKey(accountId, batch.deltaId), now)},
           }));
}

// Gives the router a plain function. The task starts running at once and carries on after its
// QCoro::Task object is dropped, so the reply may come after this returns.
void openBatch(const CallPtr& call) {
  [[maybe_unused]] auto task = openBatchTask(call);
}

// How many URLs a request asks for, or none when it is malformed.
std::optional<int> urlCountOf(const QJsonValue& value) {
  // A value that is no object reads as an empty one, so its kind is empty and it is refused below.
  const QJsonObject request = value.toObject();
  const QString kind = request.value(QStringLiteral("kind")).toString();
  // The delta slice belongs to the batch as a whole, so this kind needs no content id.
  if (kind == QLatin1String("delta")) return 1;
  if (!isMediaObjectCode(kind) ||
      !isMediaContentId(request.value(QStringLiteral("content_id")).toString())) {
    return std::nullopt;
  }
  if (!request.contains(QStringLiteral("parts"))) return 1;
  const QJsonArray parts = request.value(QStringLiteral("parts")).toArray();
  // "parts" that is empty or no array is malformed, unlike a missing one, which asks for a single
  // URL. The parts themselves are checked later in objectUrls.
  if (parts.isEmpty()) return std::nullopt;
  return static_cast<int>(parts.size());
}

// The URL (or the part URLs) of one object request, or the refusal.
std::variant<QJsonValue, HttpResponse> objectUrls(CloudServer& server, const Account& account,
                                                  const MediaBatch& batch,
                                                  const QJsonObject& request, qint64 now) {
  // A change batch carries no objects, only its delta, so the conflict is with the batch and not
  // with the form of the request.
  if (batch.kind != MediaBatchKind::Upload) {
    return HttpResponse::error(409, QStringLiteral("batch_kind"));
  }
  const QString contentId = request.value(QStringLiteral("content_id")).toString();
  const QString code = request.value(QStringLiteral("kind")).toString();
  const MediaBatchItem* item = batch.item(contentId);
  if (!item) return mediaBad(QStringLiteral("content_not_in_batch"));
  if (!item->objects.count(code)) return mediaBad(QStringLiteral("object_not_in_batch"));
  const QString key = mediaObjectKey(account.id, code, contentId);
  // Only an original for which openBatchTask created an upload is multipart; a small "o" is
  // treated like any other code.
  const bool multipart = code == QLatin1String("o") && !item->uploadId.isEmpty();
  // The request must fit the way the object was opened: without "parts" for a single PUT, with
  // them for a multipart upload. Each mismatch has its own refusal.
  if (!request.contains(QStringLiteral("parts"))) {
    if (multipart) return mediaBad(QStringLiteral("object_is_multipart"));
    return QJsonValue(mediaPutUrl(server, key, now));
  }
  if (!multipart) return mediaBad(QStringLiteral("object_not_multipart"));
  QJsonObject parts;
  for (const QJsonValue& value : request.value(QStringLiteral("parts")).toArray()) {
    const QJsonObject part = value.toObject();
    const std::optional<qint64> n = mediaIntMember(part, QStringLiteral("n"));
    // Part numbers start at 1, as in S3. With a partCount of 3, both 0 and 4 are refused.
    if (!n || *n < 1 || *n > item->partCount ||
        part.value(QStringLiteral("md5")).toString().isEmpty()) {
      // One bad part refuses the whole call; the URLs made for earlier parts are thrown away.
      return mediaBad(QStringLiteral("invalid_part"));
    }
    // Keyed by the number as text, since JSON keys are strings, so a part asked for twice appears
    // once. All parts share the object's key and differ in the query handed to the signer.
    parts.insert(QString::number(*n),
                 mediaPutUrl(server, key, now,
                             {{QStringLiteral("partNumber"), QString::number(*n)},
                              {QStringLiteral("uploadId"), item->uploadId}}));
  }
  return QJsonValue(QJsonObject{{QStringLiteral("parts"), parts}});
}

// Works in two passes: the first checks the form of each request and adds up the URLs, the second
// signs them, so nothing is signed for a call over the limit. The batch is not changed, and a
// client may call again for fresh URLs while it is open.
void batchUrls(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  MediaBatch* batch = mediaBatchOf(call, *account);
  if (!batch) return;
  const auto body = CloudServer::jsonObjectBody(call->request());
  const QJsonArray requests =
      body ? body->value(QStringLiteral("requests")).toArray() : QJsonArray{};
  if (requests.isEmpty()) {
    call->reply(mediaBad(QStringLiteral("invalid_request")));
    return;
  }
  int count = 0;
  for (const QJsonValue& request : requests) {
    const std::optional<int> urls = urlCountOf(request);
    if (!urls) {
      call->reply(mediaBad(QStringLiteral("invalid_request")));
      return;
    }
    count += *urls;
  }
  // A delta, one "t" and an "o" with 98 parts make exactly 100 and pass; one more part is refused.
  if (count > kMaxUrlsPerCall) {
    call->reply(mediaBad(QStringLiteral("too_many_urls")));
    return;
  }
  const qint64 now = call->server->state().nowMs(account);
  QJsonObject urls;
  QJsonObject answer;
  for (const QJsonValue& value : requests) {
    const QJsonObject request = value.toObject();
    // Goes straight into the answer beside "urls", and is the one kind that a change batch can
    // get.
    if (request.value(QStringLiteral("kind")).toString() == QLatin1String("delta")) {
      answer.insert(QStringLiteral("delta_url"),
                    mediaPutUrl(*call->server, catalogSliceKey(account->id, batch->deltaId), now));
      continue;
    }
    auto found = objectUrls(*call->server, *account, *batch, request, now);
    if (auto* refusal = std::get_if<HttpResponse>(&found)) {
      // The first refusal answers for the whole call, and the URLs gathered so far are dropped.
      call->reply(*refusal);
      return;
    }
    const QString contentId = request.value(QStringLiteral("content_id")).toString();
    // QJsonObject hands out copies, so the entry is read, extended and put back. That way "o" and
    // "t" of one content end up in the same entry instead of the later replacing the earlier.
    QJsonObject targets = urls.value(contentId).toObject();
    targets.insert(request.value(QStringLiteral("kind")).toString(), std::get<QJsonValue>(found));
    urls.insert(contentId, targets);
  }
  answer.insert(QStringLiteral("urls"), urls);
  // The lifetime is in seconds and the clock in milliseconds; the LL factor keeps the product in
  // 64 bits.
  answer.insert(QStringLiteral("expires_at"), now + kMediaUrlSeconds * 1000LL);
  call->reply(HttpResponse::json(200, answer));
}

void abortBatch(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  MediaBatch* batch = mediaBatchOf(call, *account);
  if (!batch) return;
  // s3rver cannot abort a multipart upload; its parts stay in its folder until the run ends.
  const QString id = batch->id;
  // The id passed here is a copy because batch->id lives in the entry being erased, and the batch
  // pointer must not be used afterwards. Erasing also frees the reserved bytes, which are summed
  // from the stored batches.
  mediaStateOf(*account).batches.erase(id);
  call->reply(HttpResponse::json(200, QJsonObject{{QStringLiteral("aborted"), true}}));
}

void openChanges(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  // Only the form is checked: the body has to be a JSON object, but none of its members are read.
  if (!CloudServer::jsonObjectBody(call->request())) {
    call->reply(mediaBad(QStringLiteral("invalid_request")));
    return;
  }
  call->reply(
      HttpResponse::json(200, openChangeBatch(*call->server, *account, mediaStateOf(*account))));
}

// Lets a client catch up with the catalog: it sends the last seq it knows and gets the newer
// deltas, along with the base and the usage. It only reads the state, so it can be repeated
// freely.
void catalogHead(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  bool ok = false;
  const qint64 since =
      call->request().query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
  // A missing "since" is empty text, which does not parse, so a client that starts from nothing
  // must send 0.
  if (!ok || since < 0) {
    call->reply(mediaBad(QStringLiteral("invalid_since")));
    return;
  }
  const MediaState& media = mediaStateOf(*account);
  const qint64 now = call->server->state().nowMs(account);
  QJsonArray deltas;
  bool hasMore = false;
  for (const CatalogDeltaRecord& delta : media.deltas) {
    // Strictly newer: with since=5 the first delta listed is seq 6.
    if (delta.seq <= since) continue;
    // Tested before appending, so has_more is set only when a further delta exists. Exactly 1000
    // newer deltas give false; with 1001 the client repeats the call with the seq of the last one
    // it got. This needs the list in rising seq order, as appendDelta keeps it.
    if (deltas.size() == kMaxHeadDeltas) {
      hasMore = true;
      break;
    }
    deltas.append(QJsonObject{{QStringLiteral("seq"), delta.seq},
                              {QStringLiteral("id"), delta.id},
                              {QStringLiteral("entries"), delta.entries},
                              {QStringLiteral("bytes"), delta.bytes}});
  }
  // last_seq is the newest seq of the account, not the last one listed, so the two differ when
  // has_more is set. The budget is a constant in this server.
  call->reply(HttpResponse::json(
      200,
      QJsonObject{
          {QStringLiteral("generation"), media.generation},
          {QStringLiteral("base"), QJsonObject{{QStringLiteral("version"), media.base.version},
                                               {QStringLiteral("id"), media.base.id},
                                               {QStringLiteral("upto_seq"), media.base.uptoSeq},
                                               {QStringLiteral("entries"), media.base.entries}}},
          {QStringLiteral("last_seq"), media.lastSeq},
          {QStringLiteral("deltas"), deltas},
          {QStringLiteral("has_more"), hasMore},
          {QStringLiteral("usage"), mediaUsageJson(media, *account, now)},
          {QStringLiteral("budget"), QJsonObject{{QStringLiteral("state"), QStringLiteral("ok")},
                                                 {QStringLiteral("resume_at"), QJsonValue()}}},
          {QStringLiteral("server_time"), now},
      }));
}

// Makes a new random credential on each call and registers it with the storage gate, limited to
// reading and to the account's own prefix. Earlier credentials are not touched here.
void readCredential(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  CloudServer& server = *call->server;
  if (!mediaStoreOf(server).reachable()) {
    call->reply(HttpResponse::error(503, QStringLiteral("credential_unavailable")));
    return;
  }
  StorageCredential credential;
  credential.accessKey = QStringLiteral("FRC") + CloudState::randomHex(8).toUpper();
  credential.secretKey = CloudState::randomHex(20);
  credential.sessionToken = CloudState::randomHex(32);
  credential.expiresAtMs = server.state().nowMs(account) + kReadCredentialLifetimeMs;
  credential.readOnly = true;
  credential.prefix = mediaPrefix(account->id);
  // Registered before the answer goes out, so the client cannot present keys that the gate does
  // not know yet.
  server.storageGate()->addCredential(credential);
  call->reply(HttpResponse::json(
      200, QJsonObject{
               {QStringLiteral("prefix"), credential.prefix},
               {QStringLiteral("access_key_id"), credential.accessKey},
               {QStringLiteral("secret_access_key"), credential.secretKey},
               {QStringLiteral("session_token"), credential.sessionToken},
               {QStringLiteral("bucket"), server.storage().bucket},
               {QStringLiteral("region"), server.storage().region},
               {QStringLiteral("expires_at"), credential.expiresAtMs},
               {QStringLiteral("endpoint"), server.storage().endpoint.toString()},
           }));
}

void deleteAllMedia(const CallPtr& call) {
  Account* account = mediaAccountOf(call);
  if (!account) return;
  const auto body = CloudServer::jsonObjectBody(call->request());
  if (!body || !body->value(QStringLiteral("confirm")).isString()) {
    call->reply(mediaBad(QStringLiteral("invalid_request")));
    return;
  }
  // An account without an e-mail confirms with its id instead, so the expected text is not empty
  // merely because the e-mail is.
  const QString expected = account->email.isEmpty() ? account->id : account->email;
  // Compared exactly, including upper and lower case.
  if (body->value(QStringLiteral("confirm")).toString() != expected) {
    call->reply(mediaBad(QStringLiteral("confirmation_mismatch")));
    return;
  }
  // The objects stay in s3rver: nothing reaches them once the catalog starts over.
  mediaStateOf(*account).startOver();
  // The catalog has already been reset when this is sent. The job id is made for the answer alone
  // and is not stored here.
  call->reply(HttpResponse::json(
      202,
      QJsonObject{{QStringLiteral("job_id"), QStringLiteral("job_") + CloudState::randomHex(8)}}));
}

// Control route that forces a new generation for an account. It does so through startOver, so
// contents, deltas and open batches go as well. It skips mediaAccountOf, so an account marked
// deleted is not refused.
void bumpGeneration(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  if (!account) {
    call->reply(HttpResponse::json(
        404, QJsonObject{{QStringLiteral("error"), QStringLiteral("no such account")}}));
    return;
  }
  MediaState& media = mediaStateOf(*account);
  media.startOver();
  // The reference stays valid because startOver assigns in place, so this reads the raised number.
  call->reply(
      HttpResponse::json(200, QJsonObject{{QStringLiteral("generation"), media.generation}}));
}

// {"part_size"}: the part size of the account's next multipart uploads.
void setMediaPartSize(const CallPtr& call) {
  Account* account = call->server->accountOf(*call);
  const std::optional<QJsonObject> body = CloudServer::jsonObjectBody(call->request());
  const std::optional<qint64> size =
      body ? mediaIntMember(*body, QStringLiteral("part_size")) : std::nullopt;
  // A missing account, a missing or fractional size and a size below 1 share one answer. The lower
  // bound matters because openBatchTask divides by this value.
  if (!account || !size || *size < 1) {
    call->reply(HttpResponse::json(
        400, QJsonObject{{QStringLiteral("error"), QStringLiteral("account and part_size")}}));
    return;
  }
  // Batches already open keep the part size stored in their items. A later startOver puts the
  // default back.
  mediaStateOf(*account).partSize = *size;
  call->reply(HttpResponse::json(200, QJsonObject{{QStringLiteral("part_size"), *size}}));
}

// Fills two routers: the client routes under the media path and the control routes that tests use
// to steer an account. Some handlers come from the other media files through the shared header.
void install(CloudServer& server) {
  Router& api = server.api();
  const QString base = QStringLiteral("/v1/media/{app}");
  api.add({"POST", base + QStringLiteral("/batches"), true, {}, openBatch});
  // The placeholder must stay named "id", since mediaBatchOf reads the parameter by that name.
  api.add({"POST", base + QStringLiteral("/batches/{id}/urls"), true, {}, batchUrls});
  api.add({"POST", base + QStringLiteral("/batches/{id}/complete"), true, {}, completeMediaBatch});
  api.add({"DELETE", base + QStringLiteral("/batches/{id}"), true, {}, abortBatch});
  api.add({"POST", base + QStringLiteral("/changes"), true, {}, openChanges});
  api.add({"POST", base + QStringLiteral("/trash"), true, {}, trashMedia});
  api.add({"POST", base + QStringLiteral("/purge"), true, {}, purgeMedia});
  api.add({"POST", base + QStringLiteral("/restore"), true, {}, restoreMedia});
  api.add({"GET", base + QStringLiteral("/head"), true, {}, catalogHead});
  api.add({"POST", base + QStringLiteral("/compact"), true, {}, compactCatalog});
  api.add({"POST", base + QStringLiteral("/read-credential"), true, {}, readCredential});
  api.add({"DELETE", base, true, {}, deleteAllMedia});
  server.control().add({"POST",
                        QStringLiteral("/control/accounts/{account}/generation"),
                        false,
                        {},
                        bumpGeneration});
  server.control().add({"POST",
                        QStringLiteral("/control/accounts/{account}/media_part_size"),
                        false,
                        {},
                        setMediaPartSize});
}

}  // namespace
}  // namespace fakecloud

// Stands outside the namespace, hence the qualified name. install sits in an unnamed namespace, so
// other family files can each have their own function of that name.
FAKECLOUD_ROUTE_FAMILY(media, fakecloud::install)
