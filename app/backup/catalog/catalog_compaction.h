#pragma once

// Rewrites the whole catalog as a new base of sixteen shards and asks the server to adopt it:
// ask for the shard URLs, PUT every shard in order (shard 0 first, empty ones too), then commit.
// Whether compaction is due, and where the new base id is kept, is the change uploader's;
// this is the protocol and its failure handling. UI thread only.

#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_head.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/clock.h"
#include "app/database/catalog_records.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellora::backup {

// How one compaction ended. Nothing of the local catalog changes either way.
struct CompactionOutcome {
  // The adopted base, when one was committed.
  std::optional<CompactionResult> committed;
  // When the uploader may ask the service again (budget spent, rate limited).
  std::optional<QDateTime> pauseUntil;

  friend bool operator==(const CompactionOutcome&, const CompactionOutcome&) = default;
};

// The entries of a new base by shard, 0 to 15.
using CompactionShardLists = std::vector<std::vector<database::CatalogEntry>>;

class CatalogCompactor {
 public:
  CatalogCompactor(MediaApi& api, ObjectTransferClient& transfers, const core::Clock& clock,
                   QRandomGenerator& random = *QRandomGenerator::global())
      : api_(api), transfers_(transfers), clock_(clock), random_(random) {}

  // Commits `entries` as the base up to `appliedSeq` over the head's base. Typed media-API,
  // API, network and transfer failures end it without a commit (logged); anything else, a
  // cancellation included, passes up.
  QCoro::Task<CompactionOutcome> compact(std::vector<database::CatalogEntry> entries,
                                         CatalogHead head, qint64 appliedSeq);

 private:
  // True when all sixteen shards were stored.
  QCoro::Task<bool> uploadShards(std::shared_ptr<CompactionShardLists> shards,
                                 const CompactionTarget& target);
  CompactionOutcome outcomeOfFailure(const std::exception_ptr& failure) const;

  MediaApi& api_;
  ObjectTransferClient& transfers_;
  const core::Clock& clock_;
  QRandomGenerator& random_;
};

}  // namespace vellora::backup
