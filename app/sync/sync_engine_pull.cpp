// SyncEngine's pull and snapshot: pages of other devices' changes, each applied with its cursor
// in one transaction of the sync store, so a page counts all or nothing.

#include "app/core/log.h"
#include "app/sync/cloud_exceptions.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_requests.h"

#include <QSet>

#include <utility>

namespace vellora::sync {

namespace {

bool pullCursorExpired(const SyncApiException& api) {
  return api.status() == 410;
}

}  // namespace

QCoro::Task<> SyncEngine::pull() {
  bool snapshotTaken = false;
  if (std::exchange(forceSnapshot_, false)) {
    auto taking = snapshot();
    co_await taking;
    snapshotTaken = true;
  }
  while (true) {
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
    if (page->maxSchemaVersion > kSyncSchemaVersion) {
      std::rethrow_exception(SyncSchemaException::instance());
    }
    const qint64 before = cursor_;
    auto applying = applyPullPage(*page);
    co_await applying;
    if (!page->hasMore) co_return;
    if (cursor_ <= before) {
      core::logLine(u"sincronização", QStringLiteral("a página seguinte não avança o cursor; "
                                                     "leitura terminada"));
      co_return;
    }
  }
}

QCoro::Task<> SyncEngine::applyPullPage(PullPage page) {
  std::vector<std::pair<QString, QString>> ties;
  auto block = [&]() -> QCoro::Task<> {
    auto inTransaction = store_.transaction([&]() -> QCoro::Task<> {
      for (const PulledChange& pulled : page.changes) {
        if (pulled.deviceId == deviceId_) continue;
        auto applying = applier_.apply(pulled.change);
        const ApplyOutcome outcome = co_await applying;
        if (outcome == ApplyOutcome::tieKeptLocal) {
          ties.emplace_back(pulled.change.entity, pulled.change.uid);
        }
      }
      if (page.nextCursor > cursor_) {
        auto storing = store_.setMeta(QStringLiteral("cursor"), QString::number(page.nextCursor));
        co_await storing;
      }
    });
    co_await inTransaction;
  };
  auto applying = clockPersistence_.applyBlock(block);
  co_await applying;
  if (page.nextCursor > cursor_) cursor_ = page.nextCursor;
  if (!ties.empty()) {
    auto restamping = restampTies(config_, clock_, outbox_, std::move(ties));
    co_await restamping;
  }
}

QCoro::Task<> SyncEngine::snapshot() {
  std::optional<QString> after;
  QSet<QString> visited;
  std::optional<qint64> snapshotCursor;
  while (true) {
    auto fetching = fetchSyncSnapshot(caller_, kSyncAppKey.toString(), after);
    const SnapshotPage page = co_await fetching;
    if (page.maxSchemaVersion > kSyncSchemaVersion) {
      std::rethrow_exception(SyncSchemaException::instance());
    }
    if (!snapshotCursor) snapshotCursor = page.cursor;
    auto applying = applySnapshotPage(page);
    co_await applying;
    if (!page.hasMore || !page.nextAfter) break;
    // A position handed out twice in one run would go round in circles.
    if (visited.contains(*page.nextAfter)) {
      core::logLine(u"sincronização", QStringLiteral("o instantâneo voltou a uma página já lida; "
                                                     "leitura terminada"));
      break;
    }
    visited.insert(*page.nextAfter);
    after = page.nextAfter;
  }
  auto moving = setCursor(snapshotCursor.value_or(cursor_));
  co_await moving;
}

QCoro::Task<> SyncEngine::applySnapshotPage(SnapshotPage page) {
  std::vector<std::pair<QString, QString>> ties;
  auto block = [&]() -> QCoro::Task<> {
    auto inTransaction = store_.transaction([&]() -> QCoro::Task<> {
      for (const SyncChange& change : page.state) {
        auto applying = applier_.apply(change);
        const ApplyOutcome outcome = co_await applying;
        if (outcome == ApplyOutcome::tieKeptLocal) ties.emplace_back(change.entity, change.uid);
      }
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
