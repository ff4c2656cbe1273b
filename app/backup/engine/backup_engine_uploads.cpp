/*
 * Uploads the objects of prepared items with a limited number running at once. URLs are requested
 * in chunks beforehand, and an object that still lacks one asks for its own. Each item sends its
 * original, pair, thumbnail and screen in that order, and every stored object is saved in the
 * queue record before the next begins, so a later run skips what is done. A failure tied to one
 * item puts its content id in the failed list, while other errors are kept in the shared run and
 * stop further items from starting.
 */
#include "app/backup/engine/backup_engine.h"

#include "app/backup/queue/backup_queue.h"
#include "app/core/ui_thread.h"

#include <algorithm>
#include <stdexcept>

namespace vellora::backup {
namespace {

// Takes indexes from a counter shared with the other workers until none are left. An exception
// ends only this worker; the others go on with the remaining indexes.
QCoro::Task<> concurrencyWorker(std::shared_ptr<qsizetype> next, qsizetype count,
                                const std::function<QCoro::Task<>(qsizetype)>* action) {
  while (*next < count) {
    // The index is taken before the first suspension, so workers taking turns on one thread never
    // get the same one.
    const qsizetype index = (*next)++;
    auto running = (*action)(index);
    co_await std::move(running);
  }
}

// A multipart target for the original counts as not held, because it is no single PUT.
bool batchHoldsOriginalPut(const std::optional<OpenBatch>& batch, const QString& contentId) {
  if (!batch) return false;
  const auto found = batch->targets.find(contentId);
  return found != batch->targets.end() && std::holds_alternative<MediaPut>(found->second.original);
}

bool batchHoldsThumbnail(const std::optional<OpenBatch>& batch, const QString& contentId) {
  if (!batch) return false;
  const auto found = batch->targets.find(contentId);
  return found != batch->targets.end() && found->second.thumbnail.has_value();
}

// The key is the content id together with the kind. A miss gives nullopt, which makes
// uploadSingleObject ask for the URL itself.
std::optional<MediaPut> singleTargetOf(const SingleTargets& singles, const QString& contentId,
                                       MediaObjectKind kind) {
  const auto found = singles.find({contentId, kind});
  if (found == singles.end()) return std::nullopt;
  return found->second;
}

}  // namespace

QCoro::Task<> BackupEngine::runWithConcurrency(qsizetype count, int limit,
                                               std::function<QCoro::Task<>(qsizetype)> action) {
  // At least one worker runs, even for a limit or count of 0. With limit 3 and count 5, three
  // workers start on indexes 0, 1 and 2, and whichever finishes first takes 3.
  const qsizetype workers = std::max<qsizetype>(1, std::min<qsizetype>(limit, count));
  const auto next = std::make_shared<qsizetype>(0);
  std::vector<QCoro::Task<>> running;
  running.reserve(static_cast<std::size_t>(workers));
  for (qsizetype i = 0; i < workers; ++i)
    running.push_back(concurrencyWorker(next, count, &action));
  // The workers hold a pointer to action, which lives in this coroutine's frame. Each one must
  // therefore be awaited before leaving, even after a failure; only the first failure is rethrown,
  // at the end.
  std::exception_ptr failure;
  for (QCoro::Task<>& worker : running) {
    try {
      co_await std::move(worker);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Collects one request for each object that still needs a single PUT URL, then asks for them in
// chunks. The items are read only before the first suspension; after that the requests hold their
// own copies of the descriptors.
QCoro::Task<SingleTargets> BackupEngine::requestSingleUploadTargets(
    std::vector<PreparedItem*> items, std::optional<OpenBatch> batch, QString batchId) {
  std::vector<UrlRequest> requests;
  for (const PreparedItem* item : items) {
    const QString id = item->content.contentId();
    const QSet<QString>& uploaded = item->record.uploaded;
    // Originals above the single PUT limit are left out here, since they travel in parts.
    const ObjectDescriptor& original = item->content.original();
    if (!uploaded.contains(QStringLiteral("o")) && original.size <= kSinglePutMax &&
        !batchHoldsOriginalPut(batch, id)) {
      requests.push_back({id, MediaObjectKind::original, original, std::nullopt, {}});
    }
    const ObjectDescriptor* pair = item->content.object(MediaObjectKind::pair);
    // A pair above the limit gets no request either, and uploadItemObjects later fails that item.
    if (pair != nullptr && pair->size <= kSinglePutMax && !uploaded.contains(QStringLiteral("p"))) {
      requests.push_back({id, MediaObjectKind::pair, *pair, std::nullopt, {}});
    }
    const ObjectDescriptor* thumbnail = item->content.object(MediaObjectKind::thumbnail);
    // Both the bytes and the descriptor must exist, as uploadItemObjects would skip the object
    // otherwise.
    if (item->thumbnail && thumbnail != nullptr && !uploaded.contains(QStringLiteral("t")) &&
        !batchHoldsThumbnail(batch, id)) {
      requests.push_back({id, MediaObjectKind::thumbnail, *thumbnail, std::nullopt, {}});
    }
    const ObjectDescriptor* screen = item->content.object(MediaObjectKind::screen);
    if (item->preview && screen != nullptr && !uploaded.contains(QStringLiteral("s"))) {
      requests.push_back({id, MediaObjectKind::screen, *screen, std::nullopt, {}});
    }
  }
  SingleTargets targets;
  // One request more than kPartUrlChunk makes two calls, the second carrying a single request.
  // With no requests there is no call and the result is empty.
  for (std::size_t start = 0; start < requests.size(); start += kPartUrlChunk) {
    const std::size_t end = std::min(requests.size(), start + kPartUrlChunk);
    std::vector<UrlRequest> chunk(requests.begin() + static_cast<std::ptrdiff_t>(start),
                                  requests.begin() + static_cast<std::ptrdiff_t>(end));
    auto asking = api_.batchUrls(batchId, std::move(chunk));
    const UrlSet answer = co_await std::move(asking);
    for (const auto& [contentId, byKind] : answer.singles) {
      for (const auto& [kind, put] : byKind) targets.insert_or_assign({contentId, kind}, put);
    }
  }
  co_return targets;
}

// Handles one item and records the outcome in the run, which is shared by reference; item and run
// must both outlive this task.
QCoro::Task<> BackupEngine::uploadWorker(PreparedItem& item, BatchUploadRun& run) {
  // Only items that have not begun are held back; uploads already under way go on.
  if (stopRequested_ || run.error) co_return;
  const QString id = item.content.contentId();
  std::optional<BatchItemTargets> targets;
  if (run.batch) {
    const auto found = run.batch->targets.find(id);
    if (found != run.batch->targets.end()) targets = found->second;
  }
  try {
    auto uploading =
        uploadItemObjects(item, targets, run.batchId, run.completionParts, run.singles);
    // False and a hash error concern this item alone, so the rest of the batch continues.
    if (!co_await std::move(uploading)) run.failedContents.append(id);
  } catch (const MediaHashException&) {
    run.failedContents.append(id);
  } catch (...) {
    // The first such error is kept, and later ones are dropped.
    if (!run.error) run.error = std::current_exception();
  }
}

// Returns false as soon as one object fails. Objects stored before that stay marked in the record,
// so the next attempt begins at the one that failed.
QCoro::Task<bool> BackupEngine::uploadItemObjects(PreparedItem& item,
                                                  std::optional<BatchItemTargets> targets,
                                                  QString batchId, UploadedParts& completionParts,
                                                  const SingleTargets& singles) {
  core::assertUiThread("BackupEngine::uploadItemObjects");
  const QString id = item.content.contentId();
  const ObjectDescriptor original = item.content.original();
  const qint64 size = item.source.size;

  if (!item.record.uploaded.contains(QStringLiteral("o"))) {
    if (size <= kSinglePutMax) {
      std::optional<MediaPut> target;
      // The batch's own target comes first, then the URLs requested ahead. If both lack it, the
      // empty target makes uploadSingleObject ask.
      if (targets && std::holds_alternative<MediaPut>(targets->original)) {
        target = std::get<MediaPut>(targets->original);
      } else {
        target = singleTargetOf(singles, id, MediaObjectKind::original);
      }
      auto storing = uploadSingleObject(item, MediaObjectKind::original, target,
                                        UploadPayload(item.source.file), original, batchId);
      if (!co_await std::move(storing)) co_return false;
    } else {
      MediaMultipart plan;
      if (targets && std::holds_alternative<MediaMultipart>(targets->original)) {
        plan = std::get<MediaMultipart>(targets->original);
      } else {
        // Resuming: the plan comes back from the record. A part size below 1 would divide by
        // zero; such a record cannot be resumed.
        if (!item.record.uploadId || !item.record.partSize || *item.record.partSize < 1) {
          throw std::runtime_error("multipart plan missing from the queue record");
        }
        plan.uploadId = *item.record.uploadId;
        plan.partSize = *item.record.partSize;
        // Rounds up so that a shorter last part is counted: size 25 with part size 10 gives (25 +
        // 9) / 10 = 3.
        plan.partCount = static_cast<int>((size + plan.partSize - 1) / plan.partSize);
        plan.totalSize = size;
      }
      auto sending = uploadOriginalParts(item, item.source.file, plan, batchId);
      const std::optional<std::vector<UploadedPart>> parts = co_await std::move(sending);
      if (!parts) co_return false;
      // The parts go both to completionParts for this run and to the record for a later one.
      completionParts[id][MediaObjectKind::original] = *parts;
      BackupQueueChanges changes;
      changes.parts = *parts;
      auto marking =
          markObjectUploaded(item.record.copyWith(changes), MediaObjectKind::original, size);
      BackupQueueItem marked = co_await std::move(marking);
      item.record = marked;
    }
  } else if (size > kSinglePutMax) {
    // The original was sent in parts by an earlier run, so its part list is taken from the record;
    // without this, completionParts would have no entry for it.
    completionParts[id][MediaObjectKind::original] = item.record.parts;
  }

  const ObjectDescriptor* pair = item.content.object(MediaObjectKind::pair);
  if (pair != nullptr && !item.record.uploaded.contains(QStringLiteral("p"))) {
    // Pairs have no multipart path.
    if (pair->size > kSinglePutMax || !item.source.pairFile) co_return false;
    auto storing = uploadSingleObject(item, MediaObjectKind::pair,
                                      singleTargetOf(singles, id, MediaObjectKind::pair),
                                      UploadPayload(*item.source.pairFile), *pair, batchId);
    if (!co_await std::move(storing)) co_return false;
  }

  const ObjectDescriptor* thumbnail = item.content.object(MediaObjectKind::thumbnail);
  if (item.thumbnail && thumbnail != nullptr &&
      !item.record.uploaded.contains(QStringLiteral("t"))) {
    std::optional<MediaPut> target = targets ? targets->thumbnail : std::nullopt;
    if (!target) target = singleTargetOf(singles, id, MediaObjectKind::thumbnail);
    auto storing = uploadSingleObject(item, MediaObjectKind::thumbnail, target,
                                      UploadPayload(*item.thumbnail), *thumbnail, batchId);
    if (!co_await std::move(storing)) co_return false;
  }

  const ObjectDescriptor* screen = item.content.object(MediaObjectKind::screen);
  if (item.preview && screen != nullptr && !item.record.uploaded.contains(QStringLiteral("s"))) {
    auto storing = uploadSingleObject(item, MediaObjectKind::screen,
                                      singleTargetOf(singles, id, MediaObjectKind::screen),
                                      UploadPayload(*item.preview), *screen, batchId);
    if (!co_await std::move(storing)) co_return false;
  }
  co_return true;
}

// Gets a target if none was passed, sends the payload and marks the object. The order matters: the
// record is touched only after storage has accepted the bytes, so an interruption can at worst
// cause a repeated send.
QCoro::Task<bool> BackupEngine::uploadSingleObject(PreparedItem& item, MediaObjectKind kind,
                                                   std::optional<MediaPut> target,
                                                   UploadPayload payload,
                                                   ObjectDescriptor descriptor, QString batchId) {
  const QString id = item.content.contentId();
  if (!target) {
    auto asking = askOneTarget(batchId, UrlRequest{id, kind, descriptor, std::nullopt, {}});
    std::optional<MediaPut> asked = co_await std::move(asking);
    target = asked;
  }
  if (!target) co_return false;
  auto putting = putWithFreshTarget(*target, std::move(payload), id, kind, descriptor, batchId);
  if (!co_await std::move(putting)) co_return false;
  auto marking = markObjectUploaded(item.record, kind, descriptor.size);
  BackupQueueItem marked = co_await std::move(marking);
  // The next object builds its uploaded set on this record. With the old one, marking the
  // thumbnail would save a set that no longer holds the original.
  item.record = marked;
  co_return true;
}

QCoro::Task<std::optional<MediaPut>> BackupEngine::askOneTarget(QString batchId,
                                                                UrlRequest request) {
  // Both values are read before the request is moved away. The content id must be set, because it
  // is dereferenced unchecked.
  const QString id = *request.contentId;
  const MediaObjectKind kind = request.kind;
  auto asking = api_.batchUrls(batchId, {std::move(request)});
  const UrlSet answer = co_await std::move(asking);
  const auto byContent = answer.singles.find(id);
  // An answer that lacks the content or the kind is no error here; the caller gets nullopt and
  // fails the object.
  if (byContent == answer.singles.end()) co_return std::nullopt;
  const auto found = byContent->second.find(kind);
  if (found == byContent->second.end()) co_return std::nullopt;
  // Named: GCC 12 destroys a converted co_return operand twice.
  const std::optional<MediaPut> target = found->second;
  co_return target;
}

// A QString payload is a file path and a QByteArray is the content itself. Both arguments are
// references, so the caller must keep them alive until the task ends.
QCoro::Task<PutResult> BackupEngine::putPayload(const MediaPut& target,
                                                const UploadPayload& payload) {
  if (const auto* file = std::get_if<QString>(&payload)) {
    auto putting = transfer_.putFile(target, *file);
    auto puttingResult = co_await std::move(putting);
    co_return puttingResult;
  }
  auto putting = transfer_.putBytes(target, std::get<QByteArray>(payload));
  auto puttingResult = co_await std::move(putting);
  co_return puttingResult;
}

QCoro::Task<bool> BackupEngine::putWithFreshTarget(MediaPut target, UploadPayload payload,
                                                   QString contentId, MediaObjectKind kind,
                                                   ObjectDescriptor descriptor, QString batchId) {
  // The payload is passed without being moved, since a rejected URL means sending it a second
  // time.
  auto putting = putPayload(target, payload);
  PutResult result = co_await std::move(putting);
  if (classifyStorageAnswer(result.status, result.body.toUtf8()) ==
      MediaStorageOutcome::urlRejected) {
    // A rejected URL is replaced once. If the fresh one is rejected too, judgeOutcome returns
    // false and there is no third try.
    auto asking = askOneTarget(batchId, UrlRequest{contentId, kind, descriptor, std::nullopt, {}});
    const std::optional<MediaPut> fresh = co_await std::move(asking);
    if (!fresh) co_return false;
    auto again = putPayload(*fresh, payload);
    PutResult renewed = co_await std::move(again);
    result = renewed;
  }
  auto judging = judgeOutcome(result, contentId);
  auto judgingResult = co_await std::move(judging);
  co_return judgingResult;
}

// Turns a storage answer into one of three results: true for stored, false for a failure of this
// item, or an exception for a condition that concerns the whole run.
QCoro::Task<bool> BackupEngine::judgeOutcome(PutResult result, QString contentId) {
  switch (classifyStorageAnswer(result.status, result.body.toUtf8())) {
    case MediaStorageOutcome::stored:
    // An object that is already there counts as sent, so repeating an upload whose success was
    // never recorded still gets it marked.
    case MediaStorageOutcome::alreadyExists:
      co_return true;
    case MediaStorageOutcome::urlRejected:
    case MediaStorageOutcome::failed:
      co_return false;
    case MediaStorageOutcome::badDigest: {
      // The bytes on disk are not the ones hashed: forget every fingerprint naming this
      // content so the next preparation hashes those files again.
      auto loading = store_.cloud.loadMediaFingerprints();
      const QHash<QString, database::MediaFingerprint> all = co_await std::move(loading);
      QStringList stale;
      for (auto it = all.begin(); it != all.end(); ++it) {
        // Several files can hold the same content, so every matching key is collected, not just
        // the first.
        if (it->contentId == contentId) stale.append(it.key());
      }
      auto deleting = store_.cloud.deleteFingerprints(stale);
      co_await std::move(deleting);
      co_return false;
    }
    case MediaStorageOutcome::retryLater:
      // Thrown instead of returned so that uploadWorker stores it as the run's error and no new
      // items start. The status is part of the code, as in put_503 for a status of 503.
      throw TransferNetworkException(QStringLiteral("put_") + QString::number(result.status));
  }
  co_return false;
}

// Saves a changed copy and returns it; the caller must put it in place of its own record. If
// saving throws, the caller's record stays as it was.
QCoro::Task<BackupQueueItem> BackupEngine::markObjectUploaded(BackupQueueItem record,
                                                              MediaObjectKind kind, qint64 size) {
  QSet<QString> uploaded = record.uploaded;
  uploaded.insert(objectCode(kind));
  BackupQueueChanges changes;
  changes.uploaded = uploaded;
  // Only the original sets the count of bytes sent; the other kinds leave the earlier value in
  // place.
  if (kind == MediaObjectKind::original) changes.bytesSent = size;
  changes.updatedAt = nowMs();
  BackupQueueItem saved = record.copyWith(changes);
  auto saving = saveQueueItem(store_, saved);
  co_await std::move(saving);
  co_return saved;
}

}  // namespace vellora::backup
