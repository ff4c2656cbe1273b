/*
 * Calls to the media endpoints go out as JSON requests and their answers come back as checked
 * values. An endpoint method checks its list arguments and ids, builds the body, then hands run a
 * label, a send made by request and the reader for that answer. The readers match the answer
 * against the caller's own list where there is one, and end in throwBadResponse when a needed part
 * is missing or inconsistent. In an upload, openBatch comes first, batchUrls gives further targets
 * for the same batch id, and completeBatch or abortBatch ends it.
 */
#include "app/backup/api/media_api.h"

#include "app/backup/api/media_json_fields.h"

#include <QTimeZone>

#include <variant>

namespace vellora::backup {
namespace {

// The suffix brings its own leading slash; an empty one yields the app's root path, which
// deleteAllBackups uses.
QString mediaPath(const QString& suffix) {
  return QStringLiteral("/v1/media/") + MediaApi::appKey() + suffix;
}

// One bad id rejects the whole list before a request is built. Duplicates pass. The callers are
// coroutines, so the exception reaches their caller at co_await.
void checkMediaContentIds(const QStringList& contentIds, int maximum) {
  if (contentIds.isEmpty() || contentIds.size() > maximum) {
    throw MediaArgumentError("contentIds", QStringLiteral("de 1 a %1").arg(maximum));
  }
  for (const QString& id : contentIds) {
    if (!isContentId(id)) {
      throw MediaArgumentError("contentIds", "o SHA-256 em 64 hexadecimais minúsculos");
    }
  }
}

kit::JsonArray mediaTextArray(const QStringList& texts) {
  kit::JsonArray array;
  array.reserve(texts.size());
  for (const QString& text : texts) array.emplace_back(text);
  return array;
}

// Takes the result of findJsonMember directly: an absent member (null) and a member of another
// type both count as a bad response. The reference points into the given value, so the JSON must
// outlive it.
const kit::JsonObject& mediaObjectValue(const kit::JsonValue* value) {
  if (value == nullptr) throwBadResponse();
  const auto* object = std::get_if<kit::JsonObject>(&value->data());
  if (object == nullptr) throwBadResponse();
  return *object;
}

}  // namespace

MediaApi::MediaApi(cloud::SyncHttpClient& http, MediaSessionAccess& session,
                   sync::HybridLogicalClock& clock, const core::Clock& wall,
                   const DeltaFileEncoder& deltaEncoder)
    : http_(http), session_(session), clock_(clock), wall_(wall), deltaEncoder_(deltaEncoder) {}

// The returned send can be run again with another token: it owns the method, full path, body and
// query, and its call leaves them unchanged. It holds the HTTP client by pointer, so that client
// must outlive it, while this MediaApi need not.
MediaSend MediaApi::request(QByteArray method, const QString& path,
                            std::optional<kit::JsonObject> body, cloud::QueryMap query) const {
  cloud::SyncHttpClient* http = &http_;
  return [http, method = std::move(method), path = mediaPath(path), body = std::move(body),
          query = std::move(query)](QString token) {
    return http->send(method, path, cloud::SendOptions{body, std::nullopt, token, query});
  };
}

// The account is compared first: once it differs from the pinned one, whatever failed becomes a
// cancel, so an error from one account is not shown to the next. With the same account, or none
// both times, a SyncApiException is mapped to a media error and other exceptions go back
// unchanged.
std::exception_ptr MediaApi::translate(const std::exception_ptr& failure,
                                       const std::optional<QString>& pinned) const {
  if (session_.currentAccountId() != pinned) return sync::MediaCanceledException::instance();
  try {
    std::rethrow_exception(failure);
  } catch (const sync::SyncApiException& error) {
    return mapMediaApiError(error, wall_);
  } catch (...) {
  }
  return failure;
}

QCoro::Task<OpenBatch> MediaApi::openBatch(std::vector<ContentDescriptor> items) {
  if (items.empty()) {
    throw MediaArgumentError(
        "items", "um lote leva pelo menos um item (o lote só de fatia é o openChanges)");
  }
  if (items.size() > kMaxBatchItems) throw MediaArgumentError("items", "no máximo 50");
  kit::JsonArray json;
  for (const ContentDescriptor& item : items) json.emplace_back(item.toJson());
  // The reader keeps its own copy of the items, since the answer is matched to their ids, sizes
  // and thumbnails after the request completes.
  auto running = run<OpenBatch>(
      "batch", request("POST", "/batches", kit::JsonObject{{"items", std::move(json)}}),
      [items](const kit::JsonObject& answer) { return readOpenBatch(answer, items); });
  co_return co_await running;
}

QCoro::Task<UrlSet> MediaApi::batchUrls(QString batchId, std::vector<UrlRequest> requests) {
  checkBatchId(batchId);
  if (requests.empty()) throw MediaArgumentError("requests", QString());
  qsizetype urls = 0;
  for (const UrlRequest& r : requests) {
    // A multipart object costs one URL per part, a single object or the delta file one. The delta,
    // a thumbnail and an original in 98 parts make 100 and pass; with 99 parts the sum is 101 and
    // the call throws.
    urls += (r.contentId && r.multipart) ? static_cast<qsizetype>(r.parts.size()) : 1;
  }
  if (urls > kMaxUrlsPerCall) {
    throw MediaArgumentError("requests", "no máximo 100 URLs por chamada");
  }
  kit::JsonArray json;
  for (const UrlRequest& r : requests) {
    // A request without a content id stands for the batch's delta file; readUrlSet reads the same
    // absence to know that delta_url is needed.
    if (!r.contentId) {
      json.emplace_back(kit::JsonObject{{"kind", "delta"}});
      continue;
    }
    kit::JsonObject one{{"content_id", *r.contentId}, {"kind", objectCode(r.kind)}};
    if (r.multipart) {
      kit::JsonArray parts;
      for (const PartRequest& part : r.parts) {
        parts.emplace_back(kit::JsonObject{{"n", part.n}, {"md5", part.md5}});
      }
      one.insert("parts", std::move(parts));
    }
    json.emplace_back(std::move(one));
  }
  auto running = run<UrlSet>(
      "urls",
      request("POST", "/batches/" + batchId + "/urls",
              kit::JsonObject{{"requests", std::move(json)}}),
      [requests](const kit::JsonObject& answer) { return readUrlSet(answer, requests); });
  co_return co_await running;
}

QCoro::Task<CompleteResult> MediaApi::completeBatch(QString batchId, DeltaStats deltaStats,
                                                    QStringList failed, UploadedParts parts) {
  checkBatchId(batchId);
  kit::JsonObject body;
  // The parts and failed members are left out when there is nothing to report, while delta is sent
  // every time.
  if (!parts.empty()) {
    kit::JsonObject byContent;
    for (const auto& [contentId, byKind] : parts) {
      kit::JsonObject kinds;
      for (const auto& [kind, uploaded] : byKind) {
        // Other kinds go up in a single PUT and have no etags to report; one found here stops the
        // call before anything is sent.
        if (kind != MediaObjectKind::original && kind != MediaObjectKind::pair) {
          throw MediaArgumentError("parts", "só o original e o par vão em partes");
        }
        kit::JsonArray list;
        for (const UploadedPart& part : uploaded) {
          list.emplace_back(kit::JsonObject{{"n", part.n}, {"etag", part.etag}});
        }
        kinds.insert(objectCode(kind), std::move(list));
      }
      byContent.insert(contentId, std::move(kinds));
    }
    body.insert("parts", std::move(byContent));
  }
  if (!failed.isEmpty()) body.insert("failed", mediaTextArray(failed));
  body.insert("delta", deltaStats.toJson());
  auto running = run<CompleteResult>(
      "complete", request("POST", "/batches/" + batchId + "/complete", std::move(body)),
      readCompleteResult);
  co_return co_await running;
}

QCoro::Task<bool> MediaApi::abortBatch(QString batchId) {
  checkBatchId(batchId);
  // The server's flag is the result, so an abort that did not take place comes back as false and
  // not as an exception.
  auto running =
      run<bool>("abort", request("DELETE", "/batches/" + batchId, std::nullopt),
                [](const kit::JsonObject& answer) { return readBoolField(answer, u"aborted"); });
  co_return co_await running;
}

QCoro::Task<ChangeBatch> MediaApi::openChanges() {
  // Sends an empty JSON object as the body, where fetchReadCredential posts with no body at all.
  auto running =
      run<ChangeBatch>("changes", request("POST", "/changes", kit::JsonObject{}), readChangeBatch);
  co_return co_await running;
}

QCoro::Task<TrashResult> MediaApi::trash(QStringList contentIds, qint64 bytes) {
  checkMediaContentIds(contentIds, kMaxTrashIds);
  auto running = run<TrashResult>(
      "trash",
      request("POST", "/trash",
              kit::JsonObject{{"content_ids", mediaTextArray(contentIds)}, {"bytes", bytes}}),
      [](const kit::JsonObject& answer) {
        // The id and the byte count are read but not kept; the caller gets just the change batch,
        // with the target for the delta file.
        readStringField(answer, u"trash_id");
        readIntField(answer, u"trashed_bytes");
        return TrashResult{readChangeBatch(answer)};
      });
  co_return co_await running;
}

// Has its own limit, kMaxPurgeIds, where trash and restore share kMaxTrashIds. Ids the server did
// not find in the trash are read but not returned; restore does return them.
QCoro::Task<PurgeResult> MediaApi::purge(QStringList contentIds) {
  checkMediaContentIds(contentIds, kMaxPurgeIds);
  auto running = run<PurgeResult>(
      "purge",
      request("POST", "/purge", kit::JsonObject{{"content_ids", mediaTextArray(contentIds)}}),
      [](const kit::JsonObject& answer) {
        PurgeResult result;
        result.purged = readStringListField(answer, u"purged");
        readStringListField(answer, u"not_in_trash");
        result.freedBytes = readIntField(answer, u"freed_bytes");
        result.changeBatch = readChangeBatch(answer);
        return result;
      });
  co_return co_await running;
}

QCoro::Task<RestoreResult> MediaApi::restore(QStringList contentIds) {
  checkMediaContentIds(contentIds, kMaxTrashIds);
  auto running = run<RestoreResult>(
      "restore",
      request("POST", "/restore", kit::JsonObject{{"content_ids", mediaTextArray(contentIds)}}),
      [](const kit::JsonObject& answer) {
        RestoreResult result;
        result.restored = readStringListField(answer, u"restored");
        result.notInTrash = readStringListField(answer, u"not_in_trash");
        result.changeBatch = readChangeBatch(answer);
        return result;
      });
  co_return co_await running;
}

QCoro::Task<CatalogHead> MediaApi::head(qint64 since) {
  // Zero is accepted; a negative value throws before the request. The number travels as query
  // text, as a GET here has no body.
  if (since < 0) throw MediaArgumentError("since", QString());
  auto running = run<CatalogHead>(
      "head", request("GET", "/head", std::nullopt, {{"since", QString::number(since)}}),
      readCatalogHead);
  co_return co_await running;
}

// First of two steps on the same path; commitCompaction is the second. The three numbers are all
// qint64, so swapped arguments compile: the order is entries, base version, last sequence.
QCoro::Task<CompactionTarget> MediaApi::compact(qint64 entryCount, qint64 baseVersion,
                                                qint64 uptoSeq) {
  auto running = run<CompactionTarget>("compact",
                                       request("POST", "/compact",
                                               kit::JsonObject{{"expect_base_version", baseVersion},
                                                               {"upto_seq", uptoSeq},
                                                               {"entries", entryCount}}),
                                       readCompactionTarget);
  co_return co_await running;
}

QCoro::Task<CompactionResult> MediaApi::commitCompaction(QString baseId, qint64 entryCount,
                                                         qint64 baseVersion, qint64 uptoSeq) {
  // Repeats the three numbers given to compact; the commit flag and base_id are what set this
  // request apart from the first step.
  auto running = run<CompactionResult>("compact_commit",
                                       request("POST", "/compact",
                                               kit::JsonObject{{"expect_base_version", baseVersion},
                                                               {"upto_seq", uptoSeq},
                                                               {"entries", entryCount},
                                                               {"commit", true},
                                                               {"base_id", baseId}}),
                                       readCompactionResult);
  co_return co_await running;
}

QCoro::Task<MediaReadCredential> MediaApi::fetchReadCredential() {
  auto running = run<MediaReadCredential>(
      "read_credential", request("POST", "/read-credential", std::nullopt), readReadCredential);
  co_return co_await running;
}

// The confirm text is passed on unchecked, and the result is the id of a job, so the answer alone
// does not show that the deletion has finished.
QCoro::Task<QString> MediaApi::deleteAllBackups(QString confirm) {
  auto running = run<QString>(
      "delete_backup", request("DELETE", QString(), kit::JsonObject{{"confirm", confirm}}),
      [](const kit::JsonObject& answer) { return readStringField(answer, u"job_id"); });
  co_return co_await running;
}

// Does not go through run, so a failure to get the device id arrives untranslated. The time is
// read after that wait and therefore belongs to the encoding, not to the call.
QCoro::Task<EncodedDelta> MediaApi::buildDeltaFile(kit::JsonArray entries) {
  auto asking = session_.deviceId();
  const QString device = co_await asking;
  co_return deltaEncoder_.encode(device, wall_.now().toMSecsSinceEpoch(), entries);
}

// Feeding the clock stamps seen elsewhere moves it past them, so that stamps made here later sort
// after those already observed.
void MediaApi::observeHlcs(const QStringList& stamps) {
  for (const QString& stamp : stamps) clock_.receive(stamp);
}

// Shared by openChanges, trash, purge, restore and readOpenBatch, whose answers all carry a batch
// id and a delta_url. The expiry is read but not kept.
ChangeBatch readChangeBatch(const kit::JsonObject& answer) {
  ChangeBatch batch;
  batch.batchId = readBatchIdField(answer);
  readIntField(answer, u"expires_at");
  batch.delta = gzipTarget(readTransferUrlField(answer, u"delta_url"));
  return batch;
}

MediaMultipart readMultipartPlan(const kit::JsonObject& plan, qint64 totalSize) {
  MediaMultipart multipart;
  multipart.uploadId = readStringField(plan, u"upload_id");
  multipart.partSize = readIntField(plan, u"part_size");
  const qint64 parts = readIntField(plan, u"parts");
  // Bounds both numbers before the products below and before parts is narrowed to int.
  if (multipart.partSize < 1 || parts < 1 || parts > MediaApi::kMaxMultipartParts) {
    throwBadResponse();
  }
  qint64 covered = 0;
  qint64 allButLast = 0;
  // The parts must cover the object with none left over: all but the last fall short of the size,
  // and all together reach it. For 25 bytes in parts of 10, 3 parts fit (20 < 25 <= 30), 2 cover
  // too little and 4 leave the last one empty. An overflowing product is a bad response, and so is
  // a plan for an object of size 0.
  if (__builtin_mul_overflow(parts, multipart.partSize, &covered) ||
      __builtin_mul_overflow(parts - 1, multipart.partSize, &allButLast) ||
      !(allButLast < totalSize && totalSize <= covered)) {
    throwBadResponse();
  }
  multipart.partCount = static_cast<int>(parts);
  multipart.totalSize = totalSize;
  return multipart;
}

OpenBatch readOpenBatch(const kit::JsonObject& answer,
                        const std::vector<ContentDescriptor>& items) {
  OpenBatch batch;
  const kit::JsonObject urls = readMapField(answer, u"urls");
  // The items sent drive the loop, not the answer: an item without an entry fails the whole batch,
  // while entries for unknown ids are ignored.
  for (const ContentDescriptor& item : items) {
    const kit::JsonObject& u = mediaObjectValue(findJsonMember(urls, item.contentId()));
    const kit::JsonValue* original = findJsonMember(u, u"o");
    if (original == nullptr) throwBadResponse();
    BatchItemTargets targets{MediaPut{}, std::nullopt};
    // The type of the value decides the upload: an object is a multipart plan, checked against the
    // original's size; otherwise it must be a URL for a single PUT.
    if (const auto* plan = std::get_if<kit::JsonObject>(&original->data())) {
      targets.original = readMultipartPlan(*plan, item.original().size);
    } else {
      targets.original = MediaPut{checkTransferUrl(*original), uploadHeaders(item.original())};
    }
    const ObjectDescriptor* thumbnail = item.object(MediaObjectKind::thumbnail);
    const kit::JsonValue* thumbnailUrl = findJsonMember(u, u"t");
    // Needs both a described thumbnail and a URL for it. If either is missing the target stays
    // empty, without an error, unlike the original.
    if (thumbnail != nullptr && thumbnailUrl != nullptr) {
      targets.thumbnail = MediaPut{checkTransferUrl(*thumbnailUrl), uploadHeaders(*thumbnail)};
    }
    batch.targets.insert_or_assign(item.contentId(), std::move(targets));
  }
  const ChangeBatch change = readChangeBatch(answer);
  batch.batchId = change.batchId;
  batch.delta = change.delta;
  return batch;
}

// Walks the requests that were sent, so each URL asked for must be there. Results are keyed by
// content id and kind, and for multipart objects also by part number.
UrlSet readUrlSet(const kit::JsonObject& answer, const std::vector<UrlRequest>& requests) {
  UrlSet set;
  const kit::JsonObject urls = readMapField(answer, u"urls");
  bool deltaAsked = false;
  for (const UrlRequest& r : requests) {
    if (!r.contentId) {
      deltaAsked = true;
      continue;
    }
    const kit::JsonObject& u = mediaObjectValue(findJsonMember(urls, *r.contentId));
    const kit::JsonValue* target = findJsonMember(u, objectCode(r.kind));
    if (target == nullptr) throwBadResponse();
    if (!r.multipart) {
      // The headers come from the descriptor in the request, so they describe the local object and
      // not what the server says of it.
      set.singles[*r.contentId][r.kind] =
          MediaPut{checkTransferUrl(*target), uploadHeaders(r.descriptor)};
      continue;
    }
    const kit::JsonObject& parts =
        mediaObjectValue(findJsonMember(mediaObjectValue(target), u"parts"));
    for (const PartRequest& part : r.parts) {
      // Parts are keyed by their number as decimal text: part 3 is looked up as "3". One missing
      // part rejects the whole answer.
      const kit::JsonValue* url = findJsonMember(parts, QString::number(part.n));
      if (url == nullptr) throwBadResponse();
      set.parts[*r.contentId][r.kind][part.n] =
          partTarget(checkTransferUrl(*url), *r.multipart, part.n, part.md5);
    }
  }
  // Read only when asked for, as an answer without a delta request need not have the field.
  // Several delta requests still give one target.
  if (deltaAsked) set.delta = gzipTarget(readTransferUrlField(answer, u"delta_url"));
  readIntField(answer, u"expires_at");
  return set;
}

CompleteResult readCompleteResult(const kit::JsonObject& answer) {
  CompleteResult result;
  for (const kit::JsonValue& element : readListField(answer, u"failed")) {
    const kit::JsonObject& failed = mediaObjectValue(&element);
    result.failed.push_back(
        {readStringField(failed, u"content_id"), readStringField(failed, u"reason")});
  }
  result.stored = readStringListField(answer, u"stored");
  // The sequence number may be absent, while the two byte counts are required; none of the three
  // is kept in the result.
  readOptionalIntField(answer, u"seq");
  readIntField(answer, u"used_bytes");
  readIntField(answer, u"quota_bytes");
  result.replayed = readBoolField(answer, u"replayed");
  return result;
}

MediaReadCredential readReadCredential(const kit::JsonObject& answer) {
  MediaReadCredential credential;
  credential.prefix = readStringField(answer, u"prefix");
  // Every key is formed under the prefix; one that is not a folder would reach other keys.
  if (!credential.prefix.endsWith(u'/')) throwBadResponse();
  credential.accessKeyId = readStringField(answer, u"access_key_id");
  credential.secretAccessKey = readStringField(answer, u"secret_access_key");
  credential.sessionToken = readStringField(answer, u"session_token");
  credential.bucket = readStringField(answer, u"bucket");
  credential.region = readStringField(answer, u"region");
  credential.expiresAt = readEpochMillisField(answer, u"expires_at");
  // A number can be read and still give no valid date; without a usable expiry the holder could
  // not tell when to fetch a new credential.
  if (!credential.expiresAt.isValid()) throwBadResponse();
  credential.endpoint = parseCredentialEndpoint(answer);
  return credential;
}

// The endpoint passes the same reader as delta_url, so it meets the same rules as an upload URL.
QUrl parseCredentialEndpoint(const kit::JsonObject& answer) {
  return readTransferUrlField(answer, u"endpoint");
}

}  // namespace vellora::backup
