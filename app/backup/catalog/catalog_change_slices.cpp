// The change uploader's way to the cloud: trash requests and change slices.

#include "app/backup/catalog/catalog_change_uploader.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/core/error_name.h"
#include "app/core/log.h"

namespace vellora::backup {
namespace {

// The older entries must be passed as `front`: joining [a, b] and [c] gives [a, b, c], so changes
// keep the order in which they were made.
std::vector<CatalogEntry> slicesJoined(std::vector<CatalogEntry> front,
                                       const std::vector<CatalogEntry>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// The delta id the head will list for this slice: the file name in "c/d/<id>.json.gz".
std::optional<QString> slicesDeltaIdOf(const MediaPut& target) {
  // path() leaves out the query of the presigned URL, so only the object's own name is looked at.
  const QString name = target.url.path().section(u'/', -1);
  if (!name.endsWith(u".json.gz")) return std::nullopt;
  // The suffix ".json.gz" has 8 characters, so "abc.json.gz" becomes "abc", which must still pass
  // isCatalogObjectId.
  const QString id = name.chopped(8);
  if (!isCatalogObjectId(id)) return std::nullopt;
  return id;
}

kit::JsonArray slicesJsonOf(const std::vector<CatalogEntry>& entries) {
  kit::JsonArray json;
  json.reserve(entries.size());
  for (const CatalogEntry& entry : entries) json.emplace_back(entry.toJson());
  return json;
}

}  // namespace

// Must run on the serial chain. Being unbound or paused is a quiet return rather than an error,
// because a queued flush may get its turn after an unbind or inside a pause; what is pending stays
// in the state for a later flush.
QCoro::Task<> CatalogChangeUploader::flushChangeSlices() {
  if (!boundAccount_ || !loaded_) co_return;
  if (pausedUntil_ && *pausedUntil_ > clock_.now()) co_return;
  std::exception_ptr failure;
  try {
    // Trash goes first, and if it throws, the change slice is not tried in this flush either.
    auto trashing = sendPendingTrash();
    co_await trashing;
    auto sending = sendChangeSlice();
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) handleFlushFailure(failure);
}

// Sorts a failure into three kinds: budget and rate limits set pausedUntil_, expected service and
// network errors are dropped or logged, and the rest passes through. The pending state is not
// touched here, so the next flush tries again with what is left.
void CatalogChangeUploader::handleFlushFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const MediaBudgetExhaustedError& error) {
    pausedUntil_ = budgetResumeTime(error, random_);
  } catch (const RateLimitedError& error) {
    // A retry-after count of 30 makes flushes return at once until 30 seconds from now.
    pausedUntil_ = clock_.now().addSecs(error.retryAfter().count());
  } catch (const sync::MediaCanceledException&) {
    // The account changed while the request ran; the new binding decides what happens.
  } catch (const MediaApiError&) {
    core::logLine(u"backup", QStringLiteral("a fatia de mudanças espera (") +
                                 core::errorTypeName(failure) + QStringLiteral(")"));
  } catch (const sync::SyncApiException&) {
    core::logLine(u"backup", QStringLiteral("a fatia de mudanças espera (") +
                                 core::errorTypeName(failure) + QStringLiteral(")"));
  } catch (const sync::SyncNetworkException&) {
    core::logLine(u"backup", QStringLiteral("a fatia de mudanças espera a rede"));
  } catch (const TransferNetworkException&) {
    core::logLine(u"backup", QStringLiteral("a fatia de mudanças espera a rede"));
  }
  // Anything else left rethrow_exception above, to the flush's caller.
}

QCoro::Task<> CatalogChangeUploader::sendPendingTrash() {
  while (!state_.pendingTrash.empty()) {
    // A copy, so the request does not refer into state_ while the awaits below are suspended.
    const TrashRequest request = state_.pendingTrash.front();
    checkContentIds(request.contentIds, MediaApi::kMaxTrashIds);
    auto trashing = api_.trash(request.contentIds, request.bytes);
    const TrashResult batch = co_await trashing;
    auto putting =
        putChangeSlice(batch.changeBatch.batchId, batch.changeBatch.delta, request.entries);
    co_await putting;
    // The request leaves the stored list only once its slice is committed. A failure or a kill
    // before this point keeps it at the front, and the next flush starts it over from the trash
    // call.
    CatalogState next = state_;
    next.pendingTrash.erase(next.pendingTrash.begin());
    auto saving = saveState(std::move(next));
    co_await saving;
  }
}

QCoro::Task<MediaPut> CatalogChangeUploader::freshDeltaUrl(QString batchId) {
  auto asking = api_.batchUrls(batchId, {UrlRequest::delta()});
  const UrlSet urls = co_await asking;
  // An answer without a delta URL counts as a network failure, which handleFlushFailure logs while
  // the entries stay pending.
  if (!urls.delta) throw sync::SyncNetworkException(QStringLiteral("bad_response"));
  co_return *urls.delta;
}

// Each round either opens a batch for pendingChanges or resumes the one in pendingBatchId. The
// loop is needed because a resumed batch may leave newer pendingChanges behind it, and a lost
// batch returns its entries to them.
QCoro::Task<> CatalogChangeUploader::sendChangeSlice() {
  for (;;) {
    if (!state_.pendingBatchId) {
      if (state_.pendingChanges.empty()) co_return;
      auto opening = api_.openChanges();
      const ChangeBatch batch = co_await opening;
      // The batch id and its entries are saved before the upload. If the app is killed or the PUT
      // fails, the next flush finds pendingBatchId set and resumes that batch instead of opening a
      // second one for the same entries.
      CatalogState next = state_;
      next.pendingBatch = std::move(next.pendingChanges);
      next.pendingChanges.clear();
      next.pendingBatchId = batch.batchId;
      auto saving = saveState(std::move(next));
      co_await saving;
      auto putting = putChangeSlice(batch.batchId, batch.delta, state_.pendingBatch);
      co_await putting;
    } else {
      const QString batchId = *state_.pendingBatchId;
      // The handlers only set this flag, since co_await is not allowed inside a catch block and
      // the recovery has to save the state.
      bool batchGone = false;
      try {
        std::optional<MediaPut> delta;
        // The inner try covers the URL request alone. A conflict raised later by putChangeSlice
        // must not count as a lost batch, so it passes up with the entries still pending.
        try {
          auto asking = freshDeltaUrl(batchId);
          delta = co_await asking;
        } catch (const BatchConflictError&) {
          // Closed or expired before its slice went up: the entries go in a new batch.
          batchGone = true;
        }
        if (delta) {
          auto putting = putChangeSlice(batchId, *delta, state_.pendingBatch);
          co_await putting;
        }
      } catch (const BatchNotFoundError&) {
        batchGone = true;
      }
      if (batchGone) {
        CatalogState next = state_;
        // With [a, b] in the lost batch and [c] waiting, the next round opens a new batch for [a,
        // b, c].
        next.pendingChanges = slicesJoined(std::move(next.pendingBatch), next.pendingChanges);
        next.pendingBatch.clear();
        next.pendingBatchId.reset();
        auto saving = saveState(std::move(next));
        co_await saving;
      }
    }
    if (state_.pendingChanges.empty() && !state_.pendingBatchId) co_return;
  }
}

// Serves both trash slices and change slices. It returns normally only when the batch is completed
// or was already closed, so callers may drop their pending copy afterwards.
QCoro::Task<> CatalogChangeUploader::putChangeSlice(QString batchId, MediaPut delta,
                                                    std::vector<CatalogEntry> entries) {
  auto building = api_.buildDeltaFile(slicesJsonOf(entries));
  const EncodedDelta file = co_await building;
  auto putting = transfers_.putBytes(delta, file.gzip);
  PutResult answer = co_await putting;
  MediaStorageOutcome outcome = classifyStorageAnswer(answer.status, answer.body.toUtf8());
  // A refused URL gets one fresh one, and the same encoded bytes are sent again so that file.stats
  // still describes what was stored. A second refusal ends in the throw below.
  if (outcome == MediaStorageOutcome::urlRejected) {
    auto asking = freshDeltaUrl(batchId);
    const MediaPut fresh = co_await asking;
    auto again = transfers_.putBytes(fresh, file.gzip);
    answer = co_await again;
    outcome = classifyStorageAnswer(answer.status, answer.body.toUtf8());
  }
  if (outcome != MediaStorageOutcome::stored) {
    // The status becomes part of the error text, as in "put_503".
    throw TransferNetworkException(QStringLiteral("put_") + QString::number(answer.status));
  }
  try {
    auto completing = api_.completeBatch(batchId, file.stats);
    co_await completing;
  } catch (const BatchConflictError& error) {
    // Only a batch already closed holds this slice; another conflict keeps the entries.
    if (error.code() != u"batch_closed") throw;
  }
  committedBatchIds_.insert(batchId);
  // The head may list the slice under its own delta id rather than the batch's.
  if (const std::optional<QString> deltaId = slicesDeltaIdOf(delta)) {
    committedBatchIds_.insert(*deltaId);
  }
  // A trash slice arrives with a batch id of its own, so it must not clear a change batch that is
  // still waiting. An empty pendingBatchId compares unequal as well.
  if (state_.pendingBatchId == batchId) {
    CatalogState next = state_;
    next.pendingBatch.clear();
    next.pendingBatchId.reset();
    auto saving = saveState(std::move(next));
    co_await saving;
  }
}

}  // namespace vellora::backup
