#include "app/backup/presence/presence_step.h"

#include "app/backup/presence/presence_reconciliation.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

QSet<QString> localContentIdsOf(const library::IndexItemList& items,
                                const QHash<QString, database::MediaFingerprint>& fingerprints) {
  QSet<QString> local;
  for (const library::MediaEntry& item : items) {
    const auto found = fingerprints.constFind(item.key());
    if (found != fingerprints.cend()) local.insert(found->contentId);
  }
  return local;
}

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<DepartureCheck> PresenceReconciliationStep::checkDepartures() {
  auto loading = departures_->loadDepartures();
  const std::vector<database::LibraryDepartureRow> rows = co_await std::move(loading);
  if (rows.empty()) co_return DepartureCheck{};
  auto reading = store_.cloud.loadMediaFingerprints();
  const QHash<QString, database::MediaFingerprint> fingerprints = co_await std::move(reading);
  QHash<QString, qint64> sizes;
  if (sizes_) {
    auto sizing = sizes_->itemSizes();
    sizes = co_await std::move(sizing);
  }
  DepartureSorting sorting = sortDepartures(rows, fingerprints, sizes);
  if (!sorting.settled.isEmpty()) {
    auto deleting = departures_->deleteDepartures(sorting.settled);
    co_await std::move(deleting);
  }
  co_return std::move(sorting.check);
}

QCoro::Task<> PresenceReconciliationStep::reconcilePresence() {
  core::assertUiThread("PresenceReconciliationStep::reconcilePresence");
  auto reading = store_.cloud.loadMediaFingerprints();
  const QHash<QString, database::MediaFingerprint> fingerprints = co_await std::move(reading);
  auto asking = api_.currentDeviceId();
  const QString me = co_await std::move(asking);

  if (deviceIds_ && !unknownPresentDevices(uploader_.snapshot(), *deviceIds_, me).isEmpty()) {
    std::optional<QSet<QString>> refreshed;
    if (deviceIdProvider_) {
      auto fetching = deviceIdProvider_();
      refreshed = co_await std::move(fetching);
    }
    deviceIds_ = std::move(refreshed);
  }

  std::optional<DepartureCheck> departures;
  if (departures_) {
    auto checking = checkDepartures();
    departures = co_await std::move(checking);
  }

  // One listing after the waits: the content held here and the flags that allow absence
  // must come from the same value, or a listing still loading could pass for a loaded one.
  const library::LibraryIndexState listing = library_();
  const bool loaded = listing.loaded();
  const bool authorized = listing.access() == library::MediaAccess::authorized;

  PresenceInputs inputs;
  inputs.knownDevices = deviceIds_;
  inputs.snapshot = uploader_.snapshot();
  inputs.libraryLoaded = loaded;
  inputs.thisDevice = me;
  inputs.accessAuthorized = authorized;
  if (departures) {
    inputs.keepIds = departures->undecided;
    inputs.trashCandidates = departures->gone;
  }
  inputs.now = clock_.now().toMSecsSinceEpoch();
  // A large library and catalog are walked on a worker; the stamps, which only the UI thread
  // may take from the clock, are given afterwards in the entries' order.
  auto reconciling = core::runIn(
      QThreadPool::globalInstance(),
      [inputs = std::move(inputs), listing, fingerprints]() mutable -> PresenceReconciliation {
        inputs.localIds = localContentIdsOf(listing.items(), fingerprints);
        inputs.nextStamp = [] { return QString(); };
        return backup::reconcilePresence(inputs);
      });
  PresenceReconciliation result = co_await std::move(reconciling);
  for (CatalogEntry& entry : result.entries) entry.hlc = api_.nextHlc();

  if (!result.entries.empty()) {
    const QSet<QString> trashed(result.trashedIds.cbegin(), result.trashedIds.cend());
    std::vector<CatalogEntry> trashPuts;
    std::vector<CatalogEntry> others;
    for (const CatalogEntry& entry : result.entries) {
      const bool trashPut = entry.op == database::CatalogOp::put && trashed.contains(entry.key);
      (trashPut ? trashPuts : others).push_back(entry);
    }
    if (!others.empty()) {
      auto adding = uploader_.addEntries(std::move(others));
      co_await std::move(adding);
    }
    if (!trashPuts.empty()) {
      auto moving = uploader_.moveToCloudTrash(result.trashedIds, std::move(trashPuts), 0);
      co_await std::move(moving);
    }
  }

  if (departures && !departures->gone.isEmpty() && loaded && authorized) {
    const QStringList gone(departures->gone.cbegin(), departures->gone.cend());
    auto deleting = departures_->deleteDepartures(gone);
    co_await std::move(deleting);
  }
}

}  // namespace vellora::backup
