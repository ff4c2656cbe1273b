// Purging and restoring items of the cloud trash, and its listing.

#include "app/backup/catalog/catalog_payloads.h"
#include "app/backup/catalog/cloud_trash_service.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vellora::backup {
namespace {

// Chunks are cut before ids without a live record are dropped, so a restore request can carry
// fewer ids than this.
constexpr int kRestoreChunkIds = 500;

// Duplicates go first, so an id cannot land in two requests. With size 500, 1200 distinct ids
// start chunks at 0, 500 and 1000 and give 500, 500 and 200; an empty list gives no chunks. The
// size must be above zero or the loop would not advance.
std::vector<QStringList> trashChunksOf(QStringList ids, int size) {
  ids.removeDuplicates();
  std::vector<QStringList> chunks;
  for (qsizetype from = 0; from < ids.size(); from += size) chunks.push_back(ids.mid(from, size));
  return chunks;
}

}  // namespace

std::vector<PresentCatalogMedia> trashedCloudMedia(const CatalogSnapshot& snapshot) {
  std::vector<PresentCatalogMedia> trashed;
  for (const CatalogMediaEntry& entry : snapshot.media()) {
    if (entry.deleted || !entry.media || !entry.media->trashedAt) continue;
    trashed.push_back({entry.contentId, *entry.media, entry.presence});
  }
  // The input comes in content id order and the sort is stable, so records equal in both times
  // stay in that order.
  std::stable_sort(trashed.begin(), trashed.end(),
                   [](const PresentCatalogMedia& a, const PresentCatalogMedia& b) {
                     const qint64 at = a.media.trashedAt.value_or(0);
                     const qint64 bt = b.media.trashedAt.value_or(0);
                     if (at != bt) return at > bt;
                     return a.media.takenAt > b.media.takenAt;
                   });
  return trashed;
}

bool CloudTrashService::hasLiveRecord(const QString& contentId) const {
  const auto& media = uploader_.snapshot().media();
  const auto found = media.constFind(contentId);
  return found != media.cend() && !found->deleted && found->media.has_value();
}

// Sends one chunk at a time and awaits it before the next is queued, adding up what each one
// reports. Ids are not checked against the snapshot here, unlike in restore(); the server's answer
// decides which were purged.
QCoro::Task<std::optional<PurgeSummary>> CloudTrashService::purge(QStringList contentIds) {
  core::assertUiThread("CloudTrashService::purge");
  if (!isBound() || contentIds.isEmpty()) co_return PurgeSummary{};
  PurgeSummary summary;
  std::exception_ptr failure;
  try {
    const std::vector<QStringList> chunks = trashChunksOf(contentIds, MediaApi::kMaxPurgeIds);
    for (const QStringList& chunk : chunks) {
      // The chunk is captured by value, so the queued work holds its own ids while it waits for
      // its turn.
      auto running =
          uploader_.serialized<PurgeSummary>([this, chunk] { return purgeChunk(chunk); });
      const PurgeSummary done = co_await std::move(running);
      summary.purged += done.purged;
      summary.freedBytes += done.freedBytes;
    }
  } catch (...) {
    // An exception ends the loop, so later chunks are not sent.
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"nuvem", u"a Lixeira não apagou de vez: "_s + core::errorTypeName(failure));
    // If the first chunk purged 3 items and the second failed, the answer is still a summary with
    // 3; none is kept for a failure with nothing purged.
    if (summary.purged == 0) co_return std::nullopt;
  }
  co_return summary;
}

QCoro::Task<PurgeSummary> CloudTrashService::purgeChunk(QStringList ids) {
  // purge() looked at the binding before this chunk waited on the chain, so it is checked again
  // just before the request.
  uploader_.ensureBound();
  std::optional<PurgeResult> answer;
  std::exception_ptr failure;
  try {
    auto purging = api_.purge(ids);
    answer = co_await std::move(purging);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Sets the uploader's pause when the failure is an exhausted budget or a rate limit; the
    // rethrow then stops the loop in purge().
    uploader_.pauseAfter(failure);
    std::rethrow_exception(failure);
  }
  std::vector<CatalogEntry> entries;
  // Built from the server's answer and not from the ids sent, so an item the server did not purge
  // keeps its record.
  for (const QString& id : answer->purged) {
    entries.push_back({database::CatalogOp::del, u"media"_s, id, api_.nextHlc(), {}, {}, {}});
  }
  auto committing = uploader_.commitServerChanges(answer->changeBatch.batchId,
                                                  answer->changeBatch.delta, std::move(entries));
  // Awaited before the summary is returned: if recording the entries fails, this chunk is not
  // counted in purge()'s total.
  co_await std::move(committing);
  co_return PurgeSummary{answer->purged.size(), answer->freedBytes};
}

QCoro::Task<std::optional<qint64>> CloudTrashService::restore(QStringList contentIds) {
  core::assertUiThread("CloudTrashService::restore");
  if (!isBound() || contentIds.isEmpty()) co_return 0;
  qint64 restored = 0;
  std::exception_ptr failure;
  try {
    const std::vector<QStringList> chunks = trashChunksOf(contentIds, kRestoreChunkIds);
    for (const QStringList& chunk : chunks) {
      QStringList known;
      for (const QString& id : chunk) {
        // A first filter that spares a turn on the chain when the whole chunk is unknown;
        // restoreChunk() checks each id again, as the snapshot can change before its turn.
        if (hasLiveRecord(id)) known << id;
      }
      if (known.isEmpty()) continue;
      auto running = uploader_.serialized<qint64>([this, known] { return restoreChunk(known); });
      restored += co_await std::move(running);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"nuvem", u"a Lixeira não restaurou: "_s + core::errorTypeName(failure));
    // Zero without a failure is a valid answer, for instance when no id had a live record; none
    // tells the caller that something went wrong.
    if (restored == 0) co_return std::nullopt;
  }
  co_return restored;
}

QCoro::Task<qint64> CloudTrashService::restoreChunk(QStringList ids) {
  uploader_.ensureBound();
  // The records are read on the chain, so they are the latest when the request goes.
  std::vector<CatalogEntry> entries;
  QStringList sent;
  const auto& media = uploader_.snapshot().media();
  for (const QString& id : ids) {
    const auto found = media.constFind(id);
    if (found == media.cend() || found->deleted || !found->media) continue;
    // Copies the record with trashedAt and trashedBy emptied, so the put that replaces it takes
    // the item out of trashedCloudMedia().
    const CatalogMedia restored = copyCatalogMedia(
        *found->media, [] { return std::optional<qint64>(); },
        [] { return std::optional<database::TrashedBy>(); });
    entries.push_back({database::CatalogOp::put,
                       u"media"_s,
                       id,
                       api_.nextHlc(),
                       catalogMediaToJson(restored),
                       {},
                       {}});
    // Grows in step with entries, so each id sent has its prepared put.
    sent << id;
  }
  if (sent.isEmpty()) co_return 0;
  std::optional<RestoreResult> answer;
  std::exception_ptr failure;
  try {
    auto restoring = api_.restore(sent);
    answer = co_await std::move(restoring);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    uploader_.pauseAfter(failure);
    std::rethrow_exception(failure);
  }
  // An id the server finds outside the trash is out of it already: its record says so too.
  const QSet<QString> accepted =
      QSet<QString>(answer->restored.cbegin(), answer->restored.cend())
          .unite(QSet<QString>(answer->notInTrash.cbegin(), answer->notInTrash.cend()));
  // If a, b and c were sent, a was restored and b was not in the trash, the puts of a and b are
  // recorded, c's is dropped and the count returned is 1.
  std::erase_if(entries,
                [&accepted](const CatalogEntry& entry) { return !accepted.contains(entry.key); });
  auto committing = uploader_.commitServerChanges(answer->changeBatch.batchId,
                                                  answer->changeBatch.delta, std::move(entries));
  co_await std::move(committing);
  co_return answer->restored.size();
}

}  // namespace vellora::backup
