// The end of a batch run: the catalog entries of the uploaded items, the delta file, the
// completion and what it answers.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/queue/backup_queue.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/sync/cloud_exceptions.h"

namespace vellora::backup {
namespace {

// A mark that exists but is not present counts as missing, so an item whose mark was taken off
// earlier gets a new one.
bool confirmHiddenMarkPresent(const CatalogSnapshot& snapshot, const QString& contentId) {
  const auto marks = snapshot.marks().constFind(QStringLiteral("hidden"));
  if (marks == snapshot.marks().cend()) return false;
  const auto mark = marks->constFind(contentId);
  return mark != marks->cend() && mark->present;
}

}  // namespace

QCoro::Task<MediaPut> BackupEngine::askDeltaTarget(QString batchId) {
  auto asking = api_.batchUrls(batchId, {UrlRequest::delta()});
  const UrlSet urls = co_await std::move(asking);
  // An answer without a delta target is raised as a network failure; confirmBatch does not catch
  // that type, so it ends the run.
  if (!urls.delta) throw sync::SyncNetworkException(QStringLiteral("bad_response"));
  const MediaPut target = *urls.delta;
  co_return target;
}

// Moves the records to confirming, stores the delta file, completes the batch and then settles
// each item by the server's answer. False means the batch was gone and its items went back to the
// queue. `resumed` decides whether a conflict is read that way or raised.
QCoro::Task<bool> BackupEngine::confirmBatch(std::vector<PreparedItem> items, BatchUploadRun run,
                                             bool resumed) {
  BackupEngineStateChanges phase;
  phase.phase = BackupPhase::confirming;
  publish(phase);
  auto asking = api_.currentDeviceId();
  const QString device = co_await std::move(asking);
  auto reading = store_.hidden.hiddenKeys();
  const QSet<QString> hidden = co_await std::move(reading);
  const CatalogSnapshot snapshot = currentSnapshot();
  const QSet<QString> failed(run.failedContents.cbegin(), run.failedContents.cend());

  std::vector<CatalogEntry> entries;
  for (PreparedItem& item : items) {
    const QString id = item.content.contentId();
    // Contents whose upload failed get no catalog entries, but their items stay in the list and
    // are settled after the completion.
    if (failed.contains(id)) continue;
    // Each entry takes its own clock value, in order. Three items with one failed and one of the
    // others hidden give five entries: media and presence for two, plus one hidden mark.
    entries.push_back({database::CatalogOp::put, QStringLiteral("media"), id, api_.nextHlc(),
                       catalogMediaToJson(item.media), std::nullopt, std::nullopt});
    entries.push_back({database::CatalogOp::presence, QStringLiteral("media"), id, api_.nextHlc(),
                       std::nullopt, device, true});
    // Hidden keys are asset ids while marks are kept by content id, so the two are looked up with
    // different keys. The check avoids sending a mark the catalog already holds.
    if (hidden.contains(item.record.assetId) && !confirmHiddenMarkPresent(snapshot, id)) {
      entries.push_back({database::CatalogOp::put, QStringLiteral("hidden"), id, api_.nextHlc(),
                         kit::JsonObject(), std::nullopt, std::nullopt});
    }
  }
  for (PreparedItem& item : items) {
    if (failed.contains(item.content.contentId())) continue;
    BackupQueueChanges confirming;
    confirming.state = BackupItemState::confirming;
    auto saving = saveRecord(item.record, confirming);
    const BackupQueueItem saved = co_await std::move(saving);
    item.record = saved;
  }

  kit::JsonArray json;
  json.reserve(entries.size());
  // The entries are copied into JSON and kept, because the stored ones are applied locally after
  // the completion.
  for (const CatalogEntry& entry : entries) json.emplace_back(entry.toJson());
  auto building = api_.buildDeltaFile(std::move(json));
  const EncodedDelta delta = co_await std::move(building);

  const QString batchId = run.batchId;
  bool gone = false;
  std::exception_ptr failure;
  CompleteResult result;
  try {
    MediaPut target;
    // A newly opened batch came with its delta target; a resumed one has none in memory and must
    // ask for it.
    if (run.batch) {
      target = run.batch->delta;
    } else {
      auto targeting = askDeltaTarget(batchId);
      target = co_await std::move(targeting);
    }
    auto putting = transfer_.putBytes(target, delta.gzip);
    PutResult put = co_await std::move(putting);
    // A rejected URL is renewed once. The second answer replaces the first and goes through the
    // same check below, so another rejection is raised.
    if (classifyStorageAnswer(put.status, put.body.toUtf8()) == MediaStorageOutcome::urlRejected) {
      auto renewing = askDeltaTarget(batchId);
      const MediaPut fresh = co_await std::move(renewing);
      auto again = transfer_.putBytes(fresh, delta.gzip);
      PutResult second = co_await std::move(again);
      put = second;
    }
    if (classifyStorageAnswer(put.status, put.body.toUtf8()) != MediaStorageOutcome::stored) {
      // The storage status becomes part of the error text: 503 gives "delta_503".
      throw TransferNetworkException(QStringLiteral("delta_") + QString::number(put.status));
    }
    auto completing =
        api_.completeBatch(batchId, delta.stats, run.failedContents, run.completionParts);
    CompleteResult answer = co_await std::move(completing);
    result = std::move(answer);
  } catch (const BatchNotFoundError&) {
    // Only noted here, since the cleanup awaits and cannot run inside the handler.
    gone = true;
  } catch (const BatchConflictError&) {
    // A resumed batch may have closed or expired meanwhile; a new one conflicting is a fault.
    if (resumed) {
      gone = true;
    } else {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (gone) {
    auto dropping = dropDeadBatch(std::move(items), batchId);
    co_await std::move(dropping);
    co_return false;
  }

  const QSet<QString> stored(result.stored.cbegin(), result.stored.cend());
  for (const PreparedItem& item : items) {
    const QString id = item.content.contentId();
    // The server's stored list decides, not the local upload results. An item in neither the
    // stored nor the failed list is retried with the reason "failed".
    if (!stored.contains(id)) {
      QString reason = QStringLiteral("failed");
      for (const FailedContent& refused : result.failed) {
        if (refused.contentId == id) {
          reason = refused.reason;
          break;
        }
      }
      auto retrying = scheduleRetry(item.record, reason);
      co_await std::move(retrying);
      continue;
    }
    BackupQueueChanges done;
    done.state = BackupItemState::done;
    done.bytesSent = item.source.size;
    done.batchId = [] { return std::optional<QString>(); };
    done.uploadId = [] { return std::optional<QString>(); };
    done.partSize = [] { return std::optional<qint64>(); };
    done.parts = std::vector<UploadedPart>();
    done.uploaded = QSet<QString>();
    auto saving = saveRecord(item.record, done);
    co_await std::move(saving);
  }
  if (cycle_.uploader) {
    std::vector<CatalogEntry> own;
    for (const CatalogEntry& entry : entries) {
      // All three kinds of entry use the content id as key, so this one test keeps or drops an
      // item's media, presence and hidden entries together.
      if (stored.contains(entry.key)) own.push_back(entry);
    }
    auto applying = cycle_.uploader->applyOwnBatch(batchId, std::move(own));
    co_await std::move(applying);
  }
  if (cycle_.settings) {
    auto noting = cycle_.settings->setLastSent(clock_.now());
    co_await std::move(noting);
  }
  // The spool goes last, once the records no longer need it for a resume.
  auto removing = removeSpoolFolder(batchId);
  co_await std::move(removing);
  // True means the batch was completed, even if some of its items were refused and scheduled for a
  // retry.
  co_return true;
}

}  // namespace vellora::backup
