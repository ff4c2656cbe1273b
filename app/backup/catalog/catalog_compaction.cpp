/*
 * Replaces the catalog's base by uploading the full entry list as sixteen gzip shards and then
 * committing them as one. Sorting and encoding run on workers, while requests and uploads are
 * awaited one after another from the UI thread. The commit comes last and only when storage took
 * all shards, so a partial upload does not become the base. Expected failures turn into an outcome
 * without a result, sometimes with a time to pause until; others reach the caller.
 */
#include "app/backup/catalog/catalog_compaction.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/delta_file.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

QCoro::Task<CompactionOutcome> CatalogCompactor::compact(
    std::vector<database::CatalogEntry> entries, CatalogHead head, qint64 appliedSeq) {
  core::assertUiThread("CatalogCompactor::compact");
  // Counted before the entries are moved into the worker, because both the request and the commit
  // need the number.
  const qint64 count = qint64(entries.size());
  // Version 0 stands for a catalog without a base. The same version goes into the request and the
  // commit.
  const qint64 baseVersion = head.hasBase() ? head.base.version : 0;
  // A base may hold a million entries: they are sorted into shards, encoded and freed on
  // workers, never on the UI thread.
  auto sorting =
      core::runIn(QThreadPool::globalInstance(), [entries = std::move(entries)]() mutable {
        // Shared ownership lets the worker, this coroutine and uploadShards use the lists without
        // copying them. An entry's key alone decides its shard.
        auto shards = std::make_shared<CompactionShardLists>(size_t(CompactionTarget::kShards));
        for (database::CatalogEntry& entry : entries) {
          (*shards)[size_t(shardOfKey(entry.key))].push_back(std::move(entry));
        }
        return shards;
      });
  std::shared_ptr<CompactionShardLists> shards = co_await sorting;
  std::exception_ptr failure;
  try {
    auto asking = api_.compact(count, baseVersion, appliedSeq);
    const CompactionTarget target = co_await asking;
    auto uploading = uploadShards(shards, target);
    const bool stored = co_await uploading;
    // When a shard was refused, the code falls through to the empty outcome below: no commit, no
    // pause and no exception.
    if (stored) {
      auto committing = api_.commitCompaction(target.baseId, count, baseVersion, appliedSeq);
      const CompactionResult result = co_await committing;
      core::releaseIn(QThreadPool::globalInstance(), std::move(shards));
      co_return CompactionOutcome{result, std::nullopt};
    }
  } catch (...) {
    failure = std::current_exception();
  }
  core::releaseIn(QThreadPool::globalInstance(), std::move(shards));
  if (!failure) co_return CompactionOutcome{};
  co_return outcomeOfFailure(failure);
}

// `target` is a reference into the frame of compact(), which must await this task to its end to
// keep it valid.
QCoro::Task<bool> CatalogCompactor::uploadShards(std::shared_ptr<CompactionShardLists> shards,
                                                 const CompactionTarget& target) {
  auto identifying = api_.currentDeviceId();
  const QString device = co_await identifying;
  // One date for all sixteen files.
  const qint64 createdAt = clock_.now().toMSecsSinceEpoch();
  for (int shard = 0; shard < CompactionTarget::kShards; ++shard) {
    // Each shard's entries are turned into JSON, encoded and let go on the worker.
    auto encoding = core::runIn(QThreadPool::globalInstance(), [shards, shard, device, createdAt] {
      // Moving the list out empties its slot, so memory shrinks shard by shard, and a shard can be
      // encoded only once. An empty shard still yields a file, since all sixteen are uploaded.
      std::vector<database::CatalogEntry> mine = std::move((*shards)[size_t(shard)]);
      return DeltaFile::of(std::move(mine), device, createdAt).encode();
    });
    QByteArray gzip = co_await encoding;
    auto putting = transfers_.putBytes(gzipTarget(target.urls[size_t(shard)]), std::move(gzip));
    const PutResult answer = co_await putting;
    // The first answer other than stored ends the upload, a rejected URL included; no fresh URL is
    // requested here.
    if (classifyStorageAnswer(answer.status, answer.body.toUtf8()) != MediaStorageOutcome::stored) {
      core::logLine(u"backup", QStringLiteral("fragmento %1 da nova base do catálogo recusado: %2")
                                   .arg(shard)
                                   .arg(answer.status));
      co_return false;
    }
  }
  co_return true;
}

// Expected errors return an outcome without a result, and pauseUntil is filled in only for budget
// and rate limits. A retry-after count of 60 gives a pause until 60 seconds from now.
CompactionOutcome CatalogCompactor::outcomeOfFailure(const std::exception_ptr& failure) const {
  CompactionOutcome outcome;
  try {
    std::rethrow_exception(failure);
  } catch (const BaseChangedError&) {
    // Another device committed a base first; its base is read on the next refresh.
  } catch (const MediaBudgetExhaustedError& error) {
    outcome.pauseUntil = budgetResumeTime(error, random_);
  } catch (const RateLimitedError& error) {
    outcome.pauseUntil = clock_.now().addSecs(error.retryAfter().count());
  } catch (const MediaApiError&) {
  } catch (const sync::SyncApiException&) {
  } catch (const sync::SyncNetworkException&) {
  } catch (const TransferNetworkException&) {
  }
  // Anything else left rethrow_exception above.
  core::logLine(u"backup",
                QStringLiteral("falha ao compactar o catálogo: ") + core::errorTypeName(failure));
  return outcome;
}

}  // namespace vellora::backup
