// The change uploader's refresh from the server's head, and its compaction.

#include "app/backup/catalog/catalog_change_uploader.h"

#include "app/backup/catalog/catalog_compaction.h"
#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/catalog_mirror.h"
#include "app/backup/catalog/delta_file.h"
#include "app/core/log.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

// A slice read into entries, or why it was not.
struct DecodedCatalogSlice {
  std::vector<CatalogEntry> entries;
  // At most one of these two flags is set; with both false the slice was decoded.
  bool versionUnsupported = false;
  bool malformed = false;
};

namespace {

DecodedCatalogSlice refreshDecodeSlice(const QByteArray& bytes) {
  DecodedCatalogSlice slice;
  try {
    const DeltaFile file = DeltaFile::decode(bytes);
    slice.entries.reserve(file.entries.size());
    for (const kit::JsonObject& json : file.entries) {
      // An entry that fromJson cannot read is left out, and the rest of the slice is kept.
      if (auto entry = CatalogEntry::fromJson(json)) slice.entries.push_back(std::move(*entry));
    }
  } catch (const DeltaFormatException& error) {
    // The wording of the message decides the case, so this test and the text raised by
    // DeltaFile::decode must change together. Otherwise a newer slice would count as malformed and
    // be skipped.
    if (error.message().contains(u"da versão")) {  // newer than this one, not absent
      slice.versionUnsupported = true;
    } else {
      slice.malformed = true;
    }
  }
  return slice;
}

// The object's bytes decoded on a worker; none when storage has no such object.
QCoro::Task<std::optional<DecodedCatalogSlice>> refreshReadSlice(StorageObjectReader& reader,
                                                                 QString key) {
  auto reading = reader.getStorageObject(std::move(key));
  std::optional<QByteArray> bytes = co_await reading;
  // No object is a different answer from a malformed one: the callers get none and have nothing to
  // apply.
  if (!bytes) co_return std::nullopt;
  auto decoding = core::runIn(QThreadPool::globalInstance(),
                              [bytes = std::move(*bytes)] { return refreshDecodeSlice(bytes); });
  DecodedCatalogSlice slice = co_await decoding;
  co_return slice;
}

}  // namespace

QCoro::Task<CatalogRefreshResult> CatalogChangeUploader::refresh() {
  // refreshInChain reads and replaces state_ across many awaits, so it is entered through
  // serialized, as compactInChain is.
  return serialized<CatalogRefreshResult>([this] { return refreshInChain(); });
}

QCoro::Task<CatalogChangeUploader::SliceResult> CatalogChangeUploader::applySlice(
    DecodedCatalogSlice slice) {
  if (slice.versionUnsupported) {
    // The callers stop here without saving progress, so a later refresh meets the same slice
    // again.
    versionUnsupported_ = true;
    co_return SliceResult::versionUnsupported;
  }
  if (slice.malformed) {
    core::logLine(u"backup", QStringLiteral("uma fatia do catálogo fora da forma foi pulada"));
    // Reported as applied so that the refresh moves past it; otherwise one bad slice would hold up
    // the catalog at the same place.
    co_return SliceResult::applied;
  }
  auto applying = applyCatalogChanges(std::move(slice.entries));
  co_await applying;
  co_return SliceResult::applied;
}

QCoro::Task<QString> CatalogChangeUploader::storagePrefix() {
  auto fetching = readCredentials_.credential();
  const MediaReadCredential credential = co_await fetching;
  co_return credential.prefix;
}

// Works in order: ask for the head, reset if needed, load a base that differs, then replay deltas
// page by page. Progress is saved after the whole base and after each delta, so an interrupted
// refresh goes on from the last saved step.
QCoro::Task<CatalogRefreshResult> CatalogChangeUploader::refreshInChain() {
  ensureBound();
  std::optional<CatalogHead> read;
  std::exception_ptr headFailure;
  try {
    auto asking = api_.head(state_.appliedSeq);
    read = co_await asking;
  } catch (...) {
    // Held until the first publish is done, then raised again to the caller.
    headFailure = std::current_exception();
  }
  if (!firstLoadSignalled_) {
    // Listeners get a first value also when offline.
    firstLoadSignalled_ = true;
    publish();
  }
  if (headFailure) std::rethrow_exception(headFailure);
  CatalogHead head = std::move(*read);
  lastHead_ = head;

  CatalogRefreshResult result;
  bool reset = false;
  if (head.needsReset(state_.generation, state_.appliedSeq)) {
    reset = true;
    // A reset with the same generation leaves this false: with 50 applied and a head that ends at
    // 40, entries were lost but the generation did not change.
    result.generationChanged = state_.generation != 0 && state_.generation != head.generation;
    CatalogState fresh = CatalogState::emptyFor(*boundAccount_);
    fresh.generation = head.generation;
    const qint64 now = clock_.now().toMSecsSinceEpoch();
    // Clearing and saving share one transaction. Emptied tables beside the old appliedSeq would
    // make later refreshes skip entries that the mirror no longer has.
    auto clearing = db_.transaction([fresh, now](database::Session& s) {
      clearCloudCatalog(s);
      saveCatalogState(s, fresh, now);
    });
    co_await clearing;
    // The members change after the transaction has gone through, so a failure there leaves memory
    // as it was.
    state_ = std::move(fresh);
    // An id kept here would make the delta loop pass over a slice that the emptied mirror needs
    // again.
    committedBatchIds_.clear();
    replaceSnapshot(CatalogSnapshot());
  }
  // 0 means that no generation is known yet. The value is set in memory and reaches the database
  // with the next saved state.
  if (state_.generation == 0) state_.generation = head.generation;

  if (head.hasBase() && head.baseDiffersFrom(state_.baseId)) {
    auto prefixing = storagePrefix();
    const QString prefix = co_await prefixing;
    // The next shard is read and decoded while this one is replayed and written: the network
    // and the parsing overlap the mirror's writes. Shards still apply one after another.
    std::optional<QCoro::Task<std::optional<DecodedCatalogSlice>>> ahead =
        refreshReadSlice(reader_, shardObjectKey(prefix, head.base.id, 0));
    bool stopped = false;
    std::exception_ptr failure;
    for (int shard = 0; shard < CompactionTarget::kShards; ++shard) {
      QCoro::Task<std::optional<DecodedCatalogSlice>> reading = std::move(*ahead);
      ahead.reset();
      // If this read throws, no other is under way: the next one starts after it has ended.
      std::optional<DecodedCatalogSlice> slice = co_await reading;
      // While shard 3 is applied, shard 4 is being read; shard 15 starts no further read.
      if (shard + 1 < CompactionTarget::kShards) {
        ahead = refreshReadSlice(reader_, shardObjectKey(prefix, head.base.id, shard + 1));
      }
      // A shard missing from storage is passed over, and the loop goes on with the read already
      // started.
      if (!slice) continue;
      try {
        auto applying = applySlice(std::move(*slice));
        stopped = co_await applying == SliceResult::versionUnsupported;
      } catch (...) {
        // C++ allows no co_await inside a handler, so the failure is kept and the pending read is
        // awaited after the loop.
        failure = std::current_exception();
      }
      if (stopped || failure) break;
    }
    if (stopped || failure) {
      // The read under way ends before the refresh does; what it read is not applied.
      if (ahead) {
        try {
          auto pending = std::move(*ahead);
          co_await pending;
        } catch (...) {
        }
      }
      if (failure) std::rethrow_exception(failure);
      // The base id is not saved, so the next refresh finds the base still differing and loads it
      // from shard 0.
      co_return result;
    }
    CatalogState next = state_;
    // With 40 applied and a base up to 100 this gives 100, and the loop below skips deltas up to
    // 100. With 120 applied it stays 120, so progress does not go back.
    next.appliedSeq = std::max(next.appliedSeq, head.base.uptoSeq);
    next.baseId = head.base.id;
    next.baseVersion = head.base.version;
    auto saving = saveState(std::move(next));
    co_await saving;
  }

  // The first head was asked for from the old appliedSeq, so its deltas start there. A mirror that
  // is still at 0 needs the log from its beginning.
  if (reset && state_.appliedSeq == 0) {
    auto asking = api_.head(0);
    head = co_await asking;
    lastHead_ = head;
  }

  for (;;) {
    const qint64 appliedBefore = state_.appliedSeq;
    for (const CatalogDeltaRef& delta : head.deltas) {
      if (delta.seq <= state_.appliedSeq) continue;
      // A delta whose id is in this set is not fetched; appliedSeq still moves past it below.
      if (!committedBatchIds_.contains(delta.id)) {
        auto prefixing = storagePrefix();
        const QString prefix = co_await prefixing;
        auto reading = refreshReadSlice(reader_, sliceObjectKey(prefix, delta.id));
        std::optional<DecodedCatalogSlice> slice = co_await reading;
        if (slice) {
          auto applying = applySlice(std::move(*slice));
          // Returns before appliedSeq is saved, so it stays in front of this slice.
          if (co_await applying == SliceResult::versionUnsupported) co_return result;
        }
      }
      CatalogState next = state_;
      next.appliedSeq = delta.seq;
      auto saving = saveState(std::move(next));
      co_await saving;
    }
    if (!head.hasMore) break;
    if (state_.appliedSeq == appliedBefore) {
      // Asking again from the same place would answer the same page forever.
      core::logLine(u"backup", QStringLiteral("a página do catálogo não trouxe fatias novas; "
                                              "a atualização para aqui"));
      break;
    }
    auto asking = api_.head(state_.appliedSeq);
    // After a page that ended at 150, the next one is asked for from 150.
    head = co_await asking;
    lastHead_ = head;
  }
  co_return result;
}

QCoro::Task<bool> CatalogChangeUploader::compactIfDue() {
  return serialized<bool>([this] { return compactInChain(); });
}

QCoro::Task<bool> CatalogChangeUploader::compactInChain() {
  // The head comes from an earlier refresh; without one there is nothing to judge by.
  if (!boundAccount_ || !loaded_ || !lastHead_) co_return false;
  const CatalogHead head = *lastHead_;
  // The new base will stand for the log up to appliedSeq, so this device must hold all of it: no
  // further page, no unknown entities that the snapshot could not write out, nothing left to
  // apply. With a last sequence of 200, 190 applied is refused. The last two tests ask for entries
  // beyond the current base and for enough deltas.
  if (head.hasMore || !snapshot_.unknownEntities().isEmpty() || state_.appliedSeq < head.lastSeq ||
      head.base.uptoSeq >= head.lastSeq || head.deltas.size() < size_t(kMinDeltasToCompact)) {
    co_return false;
  }
  // The job gets its own copy of the snapshot, so the worker does not read snapshot_ while this
  // object may replace it.
  auto listing = core::runIn(QThreadPool::globalInstance(),
                             [snapshot = snapshot_] { return snapshotToEntries(snapshot); });
  std::vector<CatalogEntry> entries = co_await listing;
  CatalogCompactor compactor(api_, transfers_, clock_, random_);
  auto compacting = compactor.compact(std::move(entries), head, state_.appliedSeq);
  const CompactionOutcome outcome = co_await compacting;
  // Taken over before the commit is checked, because a compaction that failed can carry a pause
  // too.
  if (outcome.pauseUntil) pausedUntil_ = outcome.pauseUntil;
  if (!outcome.committed) co_return false;
  CatalogState next = state_;
  // With the new id stored, the next refresh does not download the base that was just uploaded
  // from here. appliedSeq stays, since compaction adds no entries to the log.
  next.baseId = outcome.committed->baseId;
  next.baseVersion = outcome.committed->baseVersion;
  auto saving = saveState(std::move(next));
  co_await saving;
  co_return true;
}

}  // namespace vellora::backup
