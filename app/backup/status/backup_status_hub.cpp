/*
 * Gathers engine, uploader, account, settings and queue data into one BackupStatus and publishes
 * it when it differs from the last. Source events go through requestRebuild(), which rebuilds at
 * once and then holds later requests behind a timer, while statusStream() and markIntroAnswered()
 * call rebuild() directly. rebuild() lets one pass run at a time and awaits compute(), which has
 * SQLite count the queue rows and a pool thread count the catalog media. The flags dirty_ and
 * rebuildAgain_ remember requests that came while the timer or a pass was active.
 */
#include "app/backup/status/backup_status_hub.h"

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/cloud/account/account_service.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

BackupStatusSources BackupStatusSources::of(const BackupEngine& engine,
                                            const CatalogChangeUploader& uploader,
                                            const cloud::AccountService& accounts) {
  // The lambdas ask their object again on each call, so every computation sees its present state;
  // the streams are fetched once, here.
  BackupStatusSources sources;
  sources.engineState = [&engine] { return engine.state(); };
  sources.engineStates = engine.states();
  sources.boundAccount = [&uploader] { return uploader.boundAccount(); };
  sources.lastHead = [&uploader] { return uploader.lastHead(); };
  sources.snapshot = [&uploader] { return uploader.snapshot(); };
  sources.snapshots = uploader.snapshotStream();
  sources.hasSession = [&accounts] { return accounts.currentSession().has_value(); };
  sources.sessionUsers = accounts.userChanges();
  return sources;
}

BackupStatusHub::BackupStatusHub(BackupStatusSources sources, BackupSettingsStore& settings,
                                 database::CatalogStore& store, kit::TimerScheduler& timers)
    : sources_(std::move(sources)), settings_(settings), store_(store), timers_(timers) {
  // Gives the publisher the signed-out default, so there is a status to hand out before the first
  // computation ends.
  published_.publish(current_);
}

BackupStatusHub::~BackupStatusHub() {
  *alive_ = false;
}

void BackupStatusHub::start() {
  core::assertUiThread("BackupStatusHub::start");
  // statusStream() calls start() each time, and without this guard every new listener would add
  // another set of subscriptions.
  if (started_) return;
  started_ = true;
  subscriptions_.push_back(
      sources_.engineStates.listen([this](const BackupEngineState&) { requestRebuild(); }));
  subscriptions_.push_back(store_.database().tableUpdates().listen([this](const auto& tables) {
    if (tables.contains(QStringLiteral("backup_queue_model"))) requestRebuild();
  }));
  subscriptions_.push_back(
      sources_.snapshots.listen([this](const CatalogSnapshot&) { requestRebuild(); }));
  subscriptions_.push_back(settings_.settings().listen([this](const auto&) { requestRebuild(); }));
  subscriptions_.push_back(sources_.sessionUsers.listen(
      [this](const std::optional<cloud::AccountUser>&) { requestRebuild(); }));
}

core::Stream<BackupStatus> BackupStatusHub::statusStream() {
  start();
  // Goes past the throttle. A QCoro task starts running when called and goes on after its handle
  // is dropped, so nothing has to await it.
  auto pass = rebuild();
  Q_UNUSED(pass);
  return published_.stream();
}

void BackupStatusHub::requestRebuild() {
  if (throttle_.isActive()) {
    // The timer is running, so the request is only noted; any number of them in this second become
    // one rebuild in onThrottleFired().
    dirty_ = true;
    return;
  }
  auto pass = rebuild();
  Q_UNUSED(pass);
  throttle_ = timers_.singleShot(kThrottleMs, [this] { onThrottleFired(); });
}

void BackupStatusHub::onThrottleFired() {
  // The timer is cleared first because requestRebuild() below must find it inactive; otherwise it
  // would only set dirty_ again and no rebuild would follow. With requests at 0, 300 and 600 ms,
  // rebuilds start at 0 and about 1000 ms.
  throttle_ = kit::Timer();
  if (!dirty_) return;
  dirty_ = false;
  requestRebuild();
}

QCoro::Task<> BackupStatusHub::rebuild() {
  if (rebuilding_) {
    // The running pass will loop once more for this caller, whose own task finishes here, before
    // that newer status is published.
    rebuildAgain_ = true;
    co_return;
  }
  rebuilding_ = true;
  // This copy lives in the coroutine, not in the hub, so it can still be tested after the hub is
  // destroyed; it expires together with alive_, the only owner.
  const std::weak_ptr<bool> alive = alive_;
  do {
    // Cleared before computing, so a call that arrives during the await sets it again and causes
    // another round.
    rebuildAgain_ = false;
    try {
      auto computing = compute();
      BackupStatus next = co_await computing;
      // The hub may have gone during the await, so this test has to come before any member is
      // touched.
      if (alive.expired()) co_return;
      if (next != current_) {
        current_ = std::move(next);
        published_.publish(current_);
      }
    } catch (const std::exception& error) {
      if (alive.expired()) co_return;
      core::logLine(u"backup",
                    QStringLiteral("o retrato não se refez: ") + core::errorTypeName(error));
      break;
    }
  } while (rebuildAgain_);
  rebuilding_ = false;
}

QCoro::Task<BackupStatus> BackupStatusHub::compute() {
  ++computations_;
  const std::optional<QString> account =
      sources_.boundAccount ? sources_.boundAccount() : std::nullopt;
  const bool session = sources_.hasSession && sources_.hasSession();
  // Both a bound account and a session are needed; with either missing, no settings or tables are
  // read.
  if (!account || !session) co_return BackupStatus::signedOut();

  BackupStatusParts parts;
  parts.accountId = *account;
  if (sources_.lastHead) {
    if (const std::optional<CatalogHead> head = sources_.lastHead()) {
      parts.usedBytes = head->usage.usedBytes;
      parts.quotaBytes = head->usage.quotaBytes;
    }
  }
  if (sources_.engineState) parts.engine = sources_.engineState();
  // The head, engine state and snapshot are all taken before the first co_await, so no other
  // UI-thread work runs between them. The reads below each suspend and may see later data.
  auto counting = tallyCatalogMedia(sources_.snapshot ? sources_.snapshot() : CatalogSnapshot());
  parts.catalog = co_await counting;
  auto reading = settings_.read(*account);
  const BackupSettings settings = co_await reading;
  parts.enabled = settings.enabled;
  auto queueing = tallyBackupQueue(store_);
  parts.queue = co_await queueing;
  auto deleted = settings_.isDeletedElsewhere(*account);
  parts.deletedElsewhere = co_await deleted;
  auto lastSent = settings_.lastSent();
  parts.lastSentAt = co_await lastSent;
  auto enabledAt = settings_.enabledAt();
  parts.enabledAt = co_await enabledAt;
  // With backup off the stored pause is not read and userPaused stays false.
  if (settings.enabled) {
    auto paused = settings_.isBackupUserPaused();
    parts.userPaused = co_await paused;
  }
  co_return BackupStatus::fromParts(parts);
}

QCoro::Task<bool> BackupStatusHub::isIntroAnswered(QString accountId) {
  auto reading = settings_.isIntroAnswered(std::move(accountId));
  co_return co_await reading;
}

QCoro::Task<> BackupStatusHub::markIntroAnswered(QString accountId) {
  const std::weak_ptr<bool> alive = alive_;
  auto writing = settings_.setIntroAnswered(std::move(accountId));
  co_await writing;
  // The answer is stored by now even if the hub is gone; only the rebuild is dropped.
  if (alive.expired()) co_return;
  auto pass = rebuild();
  co_await pass;
}

QCoro::Task<BackupQueueTally> tallyBackupQueue(database::CatalogStore& store) {
  // One grouped read: a million rows are counted by SQLite, not copied out. A sending row
  // adds what is left of it, held within 0 and its size.
  return store.database().run([](database::Session& s) {
    BackupQueueTally tally;
    // The CASE gives NULL for states other than excluded, so only excluded rows are split by
    // reason. The remainder is clamped per row before summing, so one row cannot cancel another's:
    // 100 bytes with 40 sent leaves 60, with 130 sent leaves 0, and with -5 sent leaves 100.
    s.forEachRow(
        "SELECT state, CASE WHEN state = 'excluded' THEN reason END, COUNT(*), "
        "SUM(bytes), SUM(MAX(0, MIN(bytes, bytes - bytes_sent))) "
        "FROM backup_queue_model GROUP BY 1, 2",
        {}, [&tally](const database::RowCursor& row) {
          const auto state = database::parseBackupItemState(row.text(0));
          const std::optional<QString> reason =
              row.isNull(1) ? std::nullopt : std::optional<QString>(row.text(1));
          tally.addGroup(state, reason, row.integer(2), row.integer(3), row.integer(4));
        });
    return tally;
  });
}

QCoro::Task<BackupCatalogTally> tallyCatalogMedia(CatalogSnapshot snapshot) {
  // The job owns its snapshot, so it reads nothing of the hub from the pool thread.
  return core::runIn(QThreadPool::globalInstance(), [snapshot = std::move(snapshot)] {
    BackupCatalogTally tally;
    for (const database::CatalogMediaEntry& entry : snapshot.media()) {
      if (entry.deleted || !entry.media) continue;
      if (!entry.media->trashedAt) {
        ++tally.cloudCount;
      } else {
        ++tally.trashedCount;
        // A trashed item counts once but adds both its files: size 3000 with pairSize 2000 adds
        // 5000 bytes.
        tally.trashedBytes += entry.media->size + entry.media->pairSize.value_or(0);
      }
    }
    return tally;
  });
}

}  // namespace vellora::backup
