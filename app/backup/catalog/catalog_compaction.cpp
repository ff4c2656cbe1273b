#include "app/backup/catalog/catalog_compaction.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/delta_file.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

namespace vellora::backup {

QCoro::Task<CompactionOutcome> CatalogCompactor::compact(
    std::vector<database::CatalogEntry> entries, CatalogHead head, qint64 appliedSeq) {
  core::assertUiThread("CatalogCompactor::compact");
  const qint64 count = qint64(entries.size());
  const qint64 baseVersion = head.hasBase() ? head.base.version : 0;
  std::exception_ptr failure;
  try {
    auto asking = api_.compact(count, baseVersion, appliedSeq);
    const CompactionTarget target = co_await asking;
    auto uploading = uploadShards(entries, target);
    const bool stored = co_await uploading;
    if (!stored) co_return CompactionOutcome{};
    auto committing = api_.commitCompaction(target.baseId, count, baseVersion, appliedSeq);
    const CompactionResult result = co_await committing;
    co_return CompactionOutcome{result, std::nullopt};
  } catch (...) {
    failure = std::current_exception();
  }
  co_return outcomeOfFailure(failure);
}

QCoro::Task<bool> CatalogCompactor::uploadShards(const std::vector<database::CatalogEntry>& entries,
                                                 const CompactionTarget& target) {
  std::vector<std::vector<database::CatalogEntry>> shards(CompactionTarget::kShards);
  for (const database::CatalogEntry& entry : entries) {
    shards[size_t(shardOfKey(entry.key))].push_back(entry);
  }
  auto identifying = api_.currentDeviceId();
  const QString device = co_await identifying;
  // One date for all sixteen files.
  const qint64 createdAt = clock_.now().toMSecsSinceEpoch();
  for (int shard = 0; shard < CompactionTarget::kShards; ++shard) {
    DeltaFile file = DeltaFile::of(std::move(shards[size_t(shard)]), device, createdAt);
    auto encoding = DeltaFile::encodeOnWorker(std::move(file));
    QByteArray gzip = co_await encoding;
    auto putting = transfers_.putBytes(gzipTarget(target.urls[size_t(shard)]), std::move(gzip));
    const PutResult answer = co_await putting;
    if (classifyStorageAnswer(answer.status, answer.body.toUtf8()) != MediaStorageOutcome::stored) {
      core::logLine(u"backup", QStringLiteral("fragmento %1 da nova base do catálogo recusado: %2")
                                   .arg(shard)
                                   .arg(answer.status));
      co_return false;
    }
  }
  co_return true;
}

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
