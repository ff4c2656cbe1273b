// SyncEngine's adoption steps: what happens to the records a device held before it joined its
// account. Without settings adoption the first cycle queues every local record; with it the
// local settings wait, invisible, until the account's own have arrived, and then either join
// the account or stay unpushed so that the account's values win.

#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"

namespace vellora::sync {

namespace {

const QString kAdoptionFirstSyncKey = QStringLiteral("first_sync_done");
const QString kAdoptionLeftByOwnerKey = QStringLiteral("settings_left_by_owner");

}  // namespace

QCoro::Task<> SyncEngine::adoptOnFirstSync() {
  auto reading = store_.getMeta(kAdoptionFirstSyncKey);
  if (co_await reading == QStringLiteral("1")) co_return;
  auto readingAdopt = store_.getMeta(settings_meta::kAdopt.toString());
  if (co_await readingAdopt != QStringLiteral("1")) {
    for (const auto& adapter : config_.adapters) {
      auto listing = adapter->localUids();
      const QSet<QString> uids = co_await listing;
      if (uids.isEmpty()) continue;
      QStringList sorted(uids.begin(), uids.end());
      sorted.sort();
      auto queueing = store_.upsertOutboxMany(adapter->entity(), sorted, nowMs());
      co_await queueing;
    }
  }
  auto noting = store_.setMeta(kAdoptionFirstSyncKey, QStringLiteral("1"));
  co_await noting;
  auto counting = store_.outboxCount();
  const qint64 pending = co_await counting;
  emitStatus(status_.copyWith({.pending = pending}));
}

QCoro::Task<> SyncEngine::adoptSettings() {
  auto reading = store_.getMeta(settings_meta::kAdopt.toString());
  if (co_await reading != QStringLiteral("1")) co_return;
  if (family_ && !familyDisabled_) {
    auto needing = family_->needsFamily();
    const bool needsFamily = co_await needing;
    auto looking = family_->hasFamilyCursor();
    const bool familySynced = co_await looking;
    // The account's settings are not all known until the family has synced once.
    if (needsFamily && !familySynced) co_return;
  }
  auto readingLeft = store_.getMeta(kAdoptionLeftByOwnerKey);
  const bool leftByOwner = co_await readingLeft == QStringLiteral("1");
  if (settingsAdapter_) {
    auto adopting = settingsAdapter_->adoptLocalSettings(leftByOwner);
    co_await adopting;
  }
  const QStringList flags{settings_meta::kAdopt.toString(),
                          settings_meta::kAdoptReceived.toString(), kAdoptionLeftByOwnerKey};
  for (const QString& key : flags) {
    auto clearing = store_.setMeta(key, std::nullopt);
    co_await clearing;
  }
}

}  // namespace vellora::sync
