// SyncEngine's pull and snapshot: pages of other devices' changes, each applied with its cursor
// in one transaction of the sync store, so a page counts all or nothing. A snapshot also
// removes the local records the service no longer has, unless a local change waits for them.

#include "app/core/log.h"
#include "app/sync/cloud_exceptions.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_requests.h"

#include <QSet>

#include <utility>

namespace vellora::sync {

namespace {

// 410 means the service can no longer continue from this cursor, so pull() turns to a snapshot
// instead of failing.
bool pullCursorExpired(const SyncApiException& api) {
  return api.status() == 410;
}

// While this meta value is "1", pull() begins with a snapshot. snapshot() clears it as its last
// step, so a run that fails midway leaves it set and the next pull starts the snapshot again.
const QString kPullSnapshotPendingKey = QStringLiteral("snapshot_pending");

}  // namespace

// Reads pages from cursor_ until one reports no more. An owed or forced snapshot comes first,
// since it sets the cursor that the page loop then continues from.
QCoro::Task<> SyncEngine::pull() {
  bool snapshotTaken = false;
  auto readingPending = store_.getMeta(kPullSnapshotPendingKey);
  const bool snapshotPending = co_await readingPending == QStringLiteral("1");
  // Read and cleared in one step before the first wait of the snapshot, so a request raised while
  // that snapshot runs stays set for a later pull.
  const bool forced = std::exchange(forceSnapshot_, false);
  if (forced || snapshotPending) {
    auto taking = snapshot();
    co_await taking;
    snapshotTaken = true;
  }
  while (true) {
    // Still empty after the try block means the cursor expired. The snapshot is taken below, not
    // in the handler, because C++ does not allow co_await inside a catch.
    std::optional<PullPage> page;
    try {
      auto pulling = pullSyncChanges(caller_, kSyncAppKey.toString(), cursor_);
      page = co_await pulling;
    } catch (const SyncApiException& api) {
      // One snapshot per pull: a second expiry is the service's fault, not ours to loop on.
      if (!pullCursorExpired(api) || snapshotTaken) throw;
    }
    if (!page) {
      snapshotTaken = true;
      auto taking = snapshot();
      co_await taking;
      continue;
    }
    // Checked before anything is applied: the cursor stays where it was, so a later pull asks for
    // this same page again.
    if (page->maxSchemaVersion > kSyncSchemaVersion) {
      std::rethrow_exception(SyncSchemaException::instance());
    }
    // Kept to prove progress. With cursor 120 and a page whose nextCursor is also 120, cursor_
    // stays 120, and even with hasMore set the loop ends instead of asking for the same page for
    // ever.
    const qint64 before = cursor_;
    auto applying = applyPullPage(*page);
    co_await applying;
    if (!page->hasMore) co_return;
    if (cursor_ <= before) {
      core::logLine(u"sync", QStringLiteral("a página seguinte não avança o cursor; "
                                            "leitura terminada"));
      co_return;
    }
  }
}

// Changes, parked retries and the stored cursor share one transaction; the cursor in memory and
// the ties follow once it has ended. The page is taken by value so that the coroutine owns it
// across its waits.
QCoro::Task<> SyncEngine::applyPullPage(PullPage page) {
  std::vector<std::pair<QString, QString>> ties;
  auto block = [&]() -> QCoro::Task<> {
    auto inTransaction = store_.transaction([&]() -> QCoro::Task<> {
      for (const PulledChange& pulled : page.changes) {
        // This device's own pushes come back in the feed. They are skipped, yet the page's cursor
        // still moves past them.
        if (pulled.deviceId == deviceId_) continue;
        auto applying = applier_.apply(pulled.change);
        const ApplyOutcome outcome = co_await applying;
        if (outcome == ApplyOutcome::applied && pulled.change.entity == kSettingsEntity) {
          settingsDirty_ = true;
        }
        if (outcome == ApplyOutcome::tieKeptLocal) {
          ties.emplace_back(pulled.change.entity, pulled.change.uid);
        }
      }
      // Parked records get another try after the page's changes are in, as one of those may be
      // what they waited for.
      auto retrying = applier_.retryParked();
      co_await retrying;
      // The cursor moves forward here or not at all. Stored along with the changes, it cannot end
      // up ahead of them after a crash.
      if (page.nextCursor > cursor_) {
        auto storing = store_.setMeta(QStringLiteral("cursor"), QString::number(page.nextCursor));
        co_await storing;
      }
    });
    co_await inTransaction;
  };
  // `block` is a named local because the running coroutine reads its captures through the lambda
  // object, which must outlive the wait.
  auto applying = clockPersistence_.applyBlock(block);
  co_await applying;
  // Raised only after the block has succeeded: when it throws, cursor_ still equals the stored
  // value and the page is read again.
  if (page.nextCursor > cursor_) cursor_ = page.nextCursor;
  if (!ties.empty()) {
    auto restamping = restampTies(config_, clock_, outbox_, std::move(ties));
    co_await restamping;
  }
}

// Walks the service's full state page by page, noting the uids it lists, then removes what was not
// listed. The cursor moves after all pages are applied, so a failure on the way leaves the old one
// in force.
QCoro::Task<> SyncEngine::snapshot() {
  std::optional<QString> after;
  QSet<QString> visited;
  std::optional<qint64> snapshotCursor;
  std::map<QString, QSet<QString>> seen;
  while (true) {
    auto fetching = fetchSyncSnapshot(caller_, kSyncAppKey.toString(), after);
    const SnapshotPage page = co_await fetching;
    if (page.maxSchemaVersion > kSyncSchemaVersion) {
      std::rethrow_exception(SyncSchemaException::instance());
    }
    // The first page's cursor is the one kept. If it says 900 and a later page says 905, the pull
    // that follows starts from 900 and so brings the changes made while the pages were being read.
    if (!snapshotCursor) snapshotCursor = page.cursor;
    auto applying = applySnapshotPage(page, seen);
    co_await applying;
    if (!page.hasMore || !page.nextAfter) break;
    // A position handed out twice in one run would go round in circles.
    if (visited.contains(*page.nextAfter)) {
      core::logLine(u"sync", QStringLiteral("o instantâneo voltou a uma página já lida; "
                                            "leitura terminada"));
      break;
    }
    visited.insert(*page.nextAfter);
    after = page.nextAfter;
  }
  // A page that fails throws before this point, so a failed read removes nothing.
  auto removing = removeUnlisted(seen);
  co_await removing;
  // Parked records of uids the service no longer has can never apply.
  auto dropping = store_.deleteParkedExcept(seen);
  co_await dropping;
  // Unlike a pulled page, this may also move the cursor backwards, for example from 950 to 900.
  auto moving = setCursor(snapshotCursor.value_or(cursor_));
  co_await moving;
  auto clearing = store_.setMeta(kPullSnapshotPendingKey, std::nullopt);
  co_await clearing;
}

// `seen` belongs to snapshot(), which waits for this call, so the reference stays valid. No cursor
// is stored here: one page of a snapshot is not a position to continue from.
QCoro::Task<> SyncEngine::applySnapshotPage(SnapshotPage page,
                                            std::map<QString, QSet<QString>>& seen) {
  std::vector<std::pair<QString, QString>> ties;
  auto block = [&]() -> QCoro::Task<> {
    auto inTransaction = store_.transaction([&]() -> QCoro::Task<> {
      for (const SyncChange& change : page.state) {
        // Noted before the record is applied and whatever the outcome, so a record that is parked
        // or loses to the local one still counts as listed.
        seen[change.entity].insert(change.uid);
        auto applying = applier_.apply(change);
        const ApplyOutcome outcome = co_await applying;
        if (outcome == ApplyOutcome::tieKeptLocal) ties.emplace_back(change.entity, change.uid);
      }
      auto retrying = applier_.retryParked();
      co_await retrying;
    });
    co_await inTransaction;
  };
  auto applying = clockPersistence_.applyBlock(block);
  co_await applying;
  if (!ties.empty()) {
    auto restamping = restampTies(config_, clock_, outbox_, std::move(ties));
    co_await restamping;
  }
}

}  // namespace vellora::sync

namespace vellora::sync {

// Takes its own copy of `seen`, since the lookup by entity adds an empty set for an entity the
// snapshot did not mention. All of that entity's local records then count as unlisted.
QCoro::Task<int> SyncEngine::removeUnlisted(std::map<QString, QSet<QString>> seen) {
  int removed = 0;
  auto block = [&]() -> QCoro::Task<> {
    auto inTransaction = store_.transaction([&]() -> QCoro::Task<> {
      for (const auto& adapter : config_.adapters) {
        const QString entity = adapter->entity();
        const QSet<QString> listed = seen[entity];
        // A record still in the outbox may be new to the service, so its absence from the snapshot
        // is no reason to remove it.
        auto waiting = store_.outboxUids(entity);
        const QSet<QString> queued = co_await waiting;
        auto listing = adapter->localUids();
        const QSet<QString> local = co_await listing;
        QStringList uids(local.begin(), local.end());
        // A QSet has no fixed order; sorting makes the removals run in the same order each time.
        uids.sort();
        for (const QString& uid : uids) {
          // With a and b listed, c queued and a, b, c, d held locally, only d goes on to be
          // removed.
          if (listed.contains(uid) || queued.contains(uid)) continue;
          auto reading = adapter->readRecord(uid);
          const std::optional<LocalSyncRecord> record = co_await reading;
          // Records already gone or marked deleted are left alone, which also keeps them out of
          // the logged count.
          if (!record || record->deleted) continue;
          auto removing = adapter->applyRemote(uid, true, clock_.nowText(), std::nullopt);
          co_await removing;
          ++removed;
        }
      }
    });
    co_await inTransaction;
  };
  auto applying = clockPersistence_.applyBlock(block);
  co_await applying;
  if (removed > 0) {
    core::logLine(
        u"sync",
        QStringLiteral("%1 valores locais que o servidor já não tem foram removidos").arg(removed));
  }
  co_return removed;
}

}  // namespace vellora::sync
