// Batch choice and the batch run up to the end of the uploads: preparation, opening (with the
// quota and size refusals), the records' batch fields, the spool, and the uploads.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/engine/batch_choice.h"
#include "app/backup/queue/backup_queue.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

#include <algorithm>
#include <stdexcept>

namespace vellora::backup {
namespace {

// The text fields of the queue changes take a callable, so "write none" is expressed by a callable
// that returns none, not by leaving the field unset.
std::optional<QString> batchRunNoText() {
  return std::nullopt;
}

// A batch the server no longer has or no longer takes: its items are sent afresh later.
bool isGoneBatchFailure(const std::exception_ptr& failure) {
  // The failure is rethrown only to sort it by type. It must not be null, since rethrowing a null
  // exception pointer is undefined; runBatch checks that first.
  try {
    std::rethrow_exception(failure);
  } catch (const BatchNotFoundError&) {
    return true;
  } catch (const BatchConflictError&) {
    return true;
  } catch (...) {
    return false;
  }
}

void publishBatchPhase(BackupEngine& engine, BackupPhase phase) {
  BackupEngineStateChanges changes;
  changes.phase = phase;
  engine.publish(changes);
}

}  // namespace

QCoro::Task<bool> BackupEngine::runNextBatch(BackupSettings settings, bool holdVideos,
                                             BatchOptions options) {
  core::assertUiThread("BackupEngine::runNextBatch");
  auto loading = loadQueueItems(store_);
  const std::vector<BackupQueueItem> queue = co_await std::move(loading);
  if (std::optional<ResumableBatch> open = resumableBatchOf(queue)) {
    const bool holdsVideo =
        std::any_of(open->members.begin(), open->members.end(),
                    [](const BackupQueueItem& r) { return r.kind == CloudMediaKind::video; });
    // One video is enough to hold back the whole open batch, say nine photos and a video. No new
    // batch is picked in its place, so the open one stays first in line.
    if (holdVideos && holdsVideo) co_return false;
    // Passing the batch id marks this as a resumed run: runBatch then skips openNewBatch and
    // treats a batch gone from the server as recoverable.
    auto resuming = runBatch(std::move(open->members), settings, options, open->batchId);
    const bool resumed = co_await std::move(resuming);
    co_return resumed;
  }
  std::vector<BackupQueueItem> batch =
      takeBatch(pickBatchCandidates(queue, settings, holdVideos, nowMs()));
  if (batch.empty()) co_return false;
  auto running = runBatch(std::move(batch), settings, options, std::nullopt);
  const bool completed = co_await std::move(running);
  co_return completed;
}

// Prepares the records, opens a batch unless `batchId` names one, uploads and then confirms. False
// means that no batch was completed; failures other than a resumed batch being gone are raised.
QCoro::Task<bool> BackupEngine::runBatch(std::vector<BackupQueueItem> records,
                                         BackupSettings settings, BatchOptions options,
                                         std::optional<QString> batchId) {
  core::assertUiThread("BackupEngine::runBatch");
  Q_UNUSED(options);
  publishBatchPhase(*this, BackupPhase::preparing);
  std::vector<CatalogEntry> entries;
  std::vector<PreparedItem> prepared;
  QSet<QString> contents;
  bool stopped = false;
  for (const BackupQueueItem& record : records) {
    // The stop is checked between items and leaves the loop instead of returning, so that the
    // entries collected so far are still handed to the uploader below.
    if (stopRequested_) {
      stopped = true;
      break;
    }
    auto preparing = prepareItem(record, entries, settings);
    std::optional<PreparedItem> item = co_await std::move(preparing);
    if (!item) continue;
    const QString contentId = item->content.contentId();
    if (contents.contains(contentId)) {
      // One upload per content: the other file goes in a later batch.
      BackupQueueChanges later;
      later.state = BackupItemState::waiting;
      // The batch id is cleared too, because on a resumed run this record would otherwise go on
      // naming a batch that no longer carries it.
      later.batchId = batchRunNoText;
      auto saving = saveRecord(item->record, later);
      co_await std::move(saving);
      continue;
    }
    contents.insert(contentId);
    prepared.push_back(std::move(*item));
  }
  // Presence entries of items settled so far are kept even when the run stops here.
  if (!entries.empty() && cycle_.uploader) {
    auto adding = cycle_.uploader->addEntries(std::move(entries));
    co_await std::move(adding);
  }
  if (stopped) co_return false;
  // With nothing left to send, a resumed batch is still open on the server and has to be given up;
  // a new one was never opened.
  if (prepared.empty()) {
    if (batchId) {
      auto abandoning = abandonBatch(*batchId);
      co_await std::move(abandoning);
    }
    co_return false;
  }

  // Stays empty on a resumed run. confirmBatch relies on that to know it must ask for a delta
  // target.
  std::optional<OpenBatch> opened;
  if (!batchId) {
    // `prepared` goes by reference because a quota refusal can shrink it to the items that fit;
    // everything below works on the shortened list.
    auto opening = openNewBatch(prepared);
    opened = co_await std::move(opening);
    if (!opened) co_return false;
  }
  const QString id = batchId ? *batchId : opened->batchId;

  publishBatchPhase(*this, BackupPhase::sending);
  BatchUploadRun run;
  run.batch = opened;
  run.batchId = id;
  // Failures are carried out of the handler because a coroutine cannot await inside a catch block,
  // and dropping a dead batch has to await.
  std::exception_ptr failure;
  try {
    std::vector<PreparedItem*> pointers;
    // These pointers, and the references the workers take, hold only while `prepared` is not
    // resized; it is left alone until the uploads have ended.
    for (PreparedItem& item : prepared) pointers.push_back(&item);
    auto asking = requestSingleUploadTargets(std::move(pointers), opened, id);
    run.singles = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    auto uploading = runWithConcurrency(qsizetype(prepared.size()), transfer_.itemConcurrency(),
                                        [this, &prepared, &run](qsizetype i) {
                                          return uploadWorker(prepared[std::size_t(i)], run);
                                        });
    co_await std::move(uploading);
    // Workers do not raise: the first failure of an item is left in `run.error` and is picked up
    // here, after the concurrent run has finished.
    failure = run.error;
  }
  if (failure) {
    // Only a resumed batch may turn out to be gone. The same answer for a batch opened a moment
    // ago is raised like other failures.
    if (batchId && isGoneBatchFailure(failure)) {
      auto dropping = dropDeadBatch(prepared, id);
      co_await std::move(dropping);
      co_return false;
    }
    std::rethrow_exception(failure);
  }
  // A stop during the uploads ends here without confirming. The records keep their batch id and
  // progress, and the spool stays on disk.
  if (stopRequested_) co_return false;
  auto confirming = confirmBatch(std::move(prepared), std::move(run), batchId.has_value());
  const bool completed = co_await std::move(confirming);
  co_return completed;
}

// Opens a batch for `prepared` and moves its records to sending. After a quota refusal it may
// retry once with fewer items; none means that no batch was opened. `prepared` stays whole until
// an opening succeeds, so the refusal paths can still reach each item.
QCoro::Task<std::optional<OpenBatch>> BackupEngine::openNewBatch(
    std::vector<PreparedItem>& prepared) {
  std::vector<PreparedItem> toOpen = prepared;
  bool cut = false;
  std::optional<OpenBatch> opened;
  while (!opened) {
    std::vector<ContentDescriptor> descriptors;
    for (const PreparedItem& item : toOpen) descriptors.push_back(item.content);
    std::optional<qint64> freeBytes;
    // The outer optional says that the server refused an object as too large, the inner one
    // whether it named which.
    std::optional<std::optional<qint64>> tooLargeIndex;
    try {
      auto opening = api_.openBatch(std::move(descriptors));
      OpenBatch answer = co_await std::move(opening);
      opened = std::move(answer);
    } catch (const QuotaExceededError& e) {
      // With a quota of 1000, 700 used and 100 reserved, 200 bytes are free. The result is
      // negative when the account is already over its quota.
      freeBytes = e.quotaBytes() - e.usedBytes() - e.reservedBytes();
    } catch (const ObjectTooLargeError& e) {
      tooLargeIndex = e.index();
    }
    if (opened) break;
    if (freeBytes) {
      std::vector<PreparedItem> fitted;
      if (fitToQuota_ && !cut) fitted = fitToFreeSpace(prepared, *freeBytes);
      // The retry needs a list that is neither empty nor as long as the first, or it would ask for
      // nothing or repeat the refused request. `cut` makes a second quota refusal final.
      if (!fitted.empty() && fitted.size() < prepared.size()) {
        toOpen = std::move(fitted);
        cut = true;
        continue;
      }
      // The full list is marked, including items that an earlier cut had already left out of the
      // request.
      auto marking =
          markBatchItems(prepared, BackupItemState::budgetWait, QStringLiteral("quotaFull"));
      co_await std::move(marking);
      BackupEngineStateChanges full;
      full.quotaFull = true;
      publish(full);
      co_return std::nullopt;
    }
    // Reached only after a too-large refusal: success and quota refusals have left the loop body
    // by now and other exceptions propagate, so the outer optional is set.
    const std::optional<qint64> index = *tooLargeIndex;
    if (!index || *index < 0 || *index >= qint64(toOpen.size())) co_return std::nullopt;
    // The index counts within the list that was sent, which may be shorter than `prepared` after a
    // cut. The asset id carries the match over: index 1 of a cut list may be item 3 of the full
    // one.
    const QString offending = toOpen[std::size_t(*index)].record.assetId;
    std::vector<PreparedItem> others;
    for (const PreparedItem& item : prepared) {
      if (item.record.assetId != offending) {
        others.push_back(item);
        continue;
      }
      BackupQueueChanges tooLarge;
      tooLarge.state = BackupItemState::tooLarge;
      tooLarge.batchId = batchRunNoText;
      auto saving = saveRecord(item.record, tooLarge);
      co_await std::move(saving);
    }
    // The remaining items go back to waiting rather than into another opening here; a later batch
    // picks them up without the oversized one.
    auto marking = markBatchItems(std::move(others), BackupItemState::waiting, std::nullopt);
    co_await std::move(marking);
    co_return std::nullopt;
  }

  if (cut) {
    // The kept ids are gathered before `toOpen` is moved into `prepared`, since the left-out items
    // are found by comparing the two lists.
    QSet<QString> kept;
    for (const PreparedItem& item : toOpen) kept.insert(item.record.assetId);
    std::vector<PreparedItem> leftOut;
    for (const PreparedItem& item : prepared) {
      if (!kept.contains(item.record.assetId)) leftOut.push_back(item);
    }
    auto marking = markBatchItems(std::move(leftOut), BackupItemState::budgetWait,
                                  QStringLiteral("quotaFull"));
    co_await std::move(marking);
    prepared = std::move(toOpen);
  }
  BackupEngineStateChanges quota;
  // Published on each successful opening: true when items were left out, false otherwise, which
  // clears a flag raised by an earlier refusal.
  quota.quotaFull = cut;
  publish(quota);
  const QString batchId = opened->batchId;
  // The spool is written before any record is marked as sending, so a record that names this batch
  // has its spool already in place.
  auto spooling = writeSpool(batchId, prepared);
  co_await std::move(spooling);
  for (PreparedItem& item : prepared) {
    std::optional<QString> uploadId;
    std::optional<qint64> partSize;
    const auto targets = opened->targets.find(item.content.contentId());
    // The upload id and part size stay none when the content has no target or its original goes as
    // a single PUT; only a multipart plan supplies them.
    if (targets != opened->targets.end()) {
      if (const auto* plan = std::get_if<MediaMultipart>(&targets->second.original)) {
        uploadId = plan->uploadId;
        partSize = plan->partSize;
      }
    }
    BackupQueueChanges sending;
    sending.state = BackupItemState::sending;
    sending.batchId = [batchId] { return std::optional<QString>(batchId); };
    sending.uploadId = [uploadId] { return uploadId; };
    sending.partSize = [partSize] { return partSize; };
    // Progress starts empty, so that parts or objects recorded for an earlier batch are not taken
    // as uploaded to this one.
    sending.parts = std::vector<UploadedPart>();
    sending.uploaded = QSet<QString>();
    auto saving = saveRecord(item.record, sending);
    const BackupQueueItem saved = co_await std::move(saving);
    // The saved record replaces the old copy because later saves, by the workers and by
    // confirmBatch, start from `item.record`.
    item.record = saved;
  }
  co_return opened;
}

// Takes items out of their batch: besides the state and reason, all upload progress is cleared, so
// the next batch starts them from nothing. A reason of none is written too and erases an older
// one.
QCoro::Task<> BackupEngine::markBatchItems(std::vector<PreparedItem> items,
                                           database::BackupItemState state,
                                           std::optional<QString> reason) {
  for (const PreparedItem& item : items) {
    BackupQueueChanges changes;
    changes.state = state;
    changes.reason = [reason] { return reason; };
    changes.batchId = batchRunNoText;
    changes.uploadId = batchRunNoText;
    changes.partSize = [] { return std::optional<qint64>(); };
    changes.parts = std::vector<UploadedPart>();
    changes.uploaded = QSet<QString>();
    auto saving = saveRecord(item.record, changes);
    co_await std::move(saving);
  }
}

QCoro::Task<> BackupEngine::abandonBatch(QString batchId) {
  try {
    auto aborting = api_.abortBatch(batchId);
    co_await std::move(aborting);
  } catch (const std::logic_error&) {
    // Logic errors are raised instead of being swallowed with the server and network failures; in
    // that case the spool folder is not removed.
    throw;
  } catch (...) {
    // Left open, the server lets the batch expire.
  }
  auto removing = removeSpoolFolder(batchId);
  co_await std::move(removing);
}

// Used when the server no longer has the batch, so nothing is aborted there. The records let go of
// the batch before its folder is deleted, so none of them names a spool that is already gone.
QCoro::Task<> BackupEngine::dropDeadBatch(std::vector<PreparedItem> items, QString batchId) {
  core::logLine(u"backup", QStringLiteral("o lote não existe mais no servidor; os itens voltam "
                                          "à fila"));
  auto marking = markBatchItems(std::move(items), BackupItemState::waiting, std::nullopt);
  co_await std::move(marking);
  auto removing = removeSpoolFolder(batchId);
  co_await std::move(removing);
}

}  // namespace vellora::backup
