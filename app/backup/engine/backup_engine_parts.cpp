/*
 * Sends the original file of an item in numbered parts and resumes from the parts its queue record
 * already holds. uploadOriginalParts finds the missing numbers and works through them in chunks:
 * it hashes the ranges, asks for their URLs in one request and lets several uploadOnePart workers
 * send them. The workers share the item's record, the list of finished parts and one PartChunkRun,
 * without a lock. A chunk must end completely before the next one starts, as its workers hold
 * references to it.
 */
#include "app/backup/engine/backup_engine.h"

#include "app/backup/queue/backup_queue.h"
#include "app/core/ui_thread.h"

#include <QSet>

#include <algorithm>

namespace vellora::backup {
namespace {

// What the part workers of one chunk share.
struct PartChunkRun {
  std::map<int, MediaPut> targets;
  std::vector<PartRequest> requests;
  // A part was refused or had no URL: the upload ends with an empty result. An exception goes into
  // error instead and is thrown on to the caller.
  bool failed = false;
  std::exception_ptr error;
};

// Parts finish in whatever order the workers end, while the record and the result hold them by
// ascending number.
std::vector<UploadedPart> sortedUploadedParts(std::vector<UploadedPart> parts) {
  std::sort(parts.begin(), parts.end(),
            [](const UploadedPart& a, const UploadedPart& b) { return a.n < b.n; });
  return parts;
}

// An answer without this content gives an empty map, which makes the workers mark the chunk as
// failed.
std::map<int, MediaPut> originalPartTargetsOf(const UrlSet& answer, const QString& contentId) {
  const auto byContent = answer.parts.find(contentId);
  if (byContent == answer.parts.end()) return {};
  const auto byKind = byContent->second.find(MediaObjectKind::original);
  if (byKind == byContent->second.end()) return {};
  return byKind->second;
}

}  // namespace

// One part of a chunk: PUT (one fresh URL after a 403), then the record saved with it. Saves go
// to the catalog's one worker in the order they are made, so they run one after the other and
// the last one written holds every part stored so far.
static QCoro::Task<> uploadOnePart(BackupEngine& engine, ObjectTransferClient& transfer,
                                   MediaApi& api, database::CatalogStore& store,
                                   const core::Clock& clock, PreparedItem& item,
                                   PartChunkRun& chunk, std::vector<UploadedPart>& done,
                                   PartRequest request, QString file, MediaMultipart plan,
                                   QString batchId) {
  // Keeps workers that have not begun from sending more after a failure or a stop. Those already
  // under way finish, and their parts are still recorded.
  if (engine.stopRequested() || chunk.failed || chunk.error) co_return;
  const QString id = item.content.contentId();
  try {
    const auto found = chunk.targets.find(request.n);
    if (found == chunk.targets.end()) {
      chunk.failed = true;
      co_return;
    }
    // Part numbers start at 1: with parts of 8 bytes, part 3 starts at byte 16.
    const qint64 offset = static_cast<qint64>(request.n - 1) * plan.partSize;
    const qint64 length = plan.partLength(request.n);
    auto putting = transfer.putFile(found->second, file, offset, length);
    PutResult result = co_await std::move(putting);
    if (classifyStorageAnswer(result.status, result.body.toUtf8()) ==
        MediaStorageOutcome::urlRejected) {
      // Asks again for this one part, with the same MD5. If the new URL is rejected as well, the
      // check below fails the chunk, so there is no second renewal.
      UrlRequest again{id, MediaObjectKind::original, item.content.original(), plan, {request}};
      auto asking = api.batchUrls(batchId, {std::move(again)});
      const UrlSet answer = co_await std::move(asking);
      const std::map<int, MediaPut> fresh = originalPartTargetsOf(answer, id);
      const auto target = fresh.find(request.n);
      if (target == fresh.end()) {
        chunk.failed = true;
        co_return;
      }
      auto retrying = transfer.putFile(target->second, file, offset, length);
      PutResult renewed = co_await std::move(retrying);
      result = renewed;
    }
    // A stored answer without an ETag counts as a failure, because the ETag is what gets recorded
    // for the part.
    if (classifyStorageAnswer(result.status, result.body.toUtf8()) != MediaStorageOutcome::stored ||
        !result.etag || result.etag->isEmpty()) {
      chunk.failed = true;
      co_return;
    }
    // From here to the call of saveQueueItem there is no co_await, so no other worker on this
    // thread can come between. Each record therefore builds on the one before it: from 16 bytes
    // sent, two parts of 8 lead to 24 and then 32.
    done.push_back(UploadedPart{request.n, *result.etag});
    BackupQueueChanges changes;
    changes.parts = sortedUploadedParts(done);
    changes.bytesSent = item.record.bytesSent + length;
    changes.updatedAt = clock.now().toMSecsSinceEpoch();
    // The plan goes with the parts, so a restart can rebuild it from the record.
    changes.uploadId = [uploadId = plan.uploadId] { return std::optional<QString>(uploadId); };
    changes.partSize = [partSize = plan.partSize] { return std::optional<qint64>(partSize); };
    item.record = item.record.copyWith(changes);
    auto saving = saveQueueItem(store, item.record);
    co_await std::move(saving);
  } catch (...) {
    // The first exception is the one kept; later ones from the same chunk are dropped.
    if (!chunk.error) chunk.error = std::current_exception();
  }
}

QCoro::Task<std::optional<std::vector<UploadedPart>>> BackupEngine::uploadOriginalParts(
    PreparedItem& item, QString file, MediaMultipart plan, QString batchId) {
  core::assertUiThread("BackupEngine::uploadOriginalParts");
  const QString id = item.content.contentId();
  std::vector<UploadedPart> done = item.record.parts;
  QSet<qint64> stored;
  for (const UploadedPart& part : done) stored.insert(part.n);
  std::vector<int> pending;
  // With five parts and 1 and 3 recorded, 2, 4 and 5 are left. With none left the loop below does
  // not run, and the recorded parts are returned at once.
  for (int n = 1; n <= plan.partCount; ++n) {
    if (!stored.contains(n)) pending.push_back(n);
  }

  for (std::size_t start = 0; start < pending.size(); start += kPartUrlChunk) {
    const std::size_t end = std::min(pending.size(), start + kPartUrlChunk);
    PartChunkRun chunk;
    for (std::size_t i = start; i < end; ++i) {
      const int n = pending[i];
      const qint64 offset = static_cast<qint64>(n - 1) * plan.partSize;
      // Hashed before the URLs are asked for, since the request carries the MD5 of every part in
      // base64.
      auto hashing = hasher_.hashRangeMd5(file, offset, plan.partLength(n));
      const QString md5 = co_await std::move(hashing);
      chunk.requests.push_back(PartRequest{n, hexToBase64(md5)});
    }
    UrlRequest request{id, MediaObjectKind::original, item.content.original(), plan,
                       chunk.requests};
    auto asking = api_.batchUrls(batchId, {std::move(request)});
    const UrlSet answer = co_await std::move(asking);
    chunk.targets = originalPartTargetsOf(answer, id);

    auto running = runWithConcurrency(static_cast<qsizetype>(chunk.requests.size()),
                                      transfer_.partConcurrency(), [&](qsizetype index) {
                                        return uploadOnePart(
                                            *this, transfer_, api_, store_, clock_, item, chunk,
                                            done, chunk.requests[static_cast<std::size_t>(index)],
                                            file, plan, batchId);
                                      });
    co_await std::move(running);
    // Checked before the stop flag, so a real error is not lost behind an empty result. On an
    // empty result the finished parts remain in item.record, and the next call skips them.
    if (chunk.error) std::rethrow_exception(chunk.error);
    if (stopRequested_ || chunk.failed) co_return std::nullopt;
  }
  // Named: GCC 12 destroys a converted co_return operand twice.
  const std::optional<std::vector<UploadedPart>> all = sortedUploadedParts(std::move(done));
  co_return all;
}

}  // namespace vellora::backup
