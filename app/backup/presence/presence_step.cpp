/*
 * Gathers what the pure reconciliation needs, runs it on a worker and hands the resulting entries
 * to the uploader. A run reads fingerprints and the device id, refreshes the device ids if the
 * catalog names an unknown one, sorts the departures, and only then takes the library listing and
 * the snapshot. Withdrawals and claims are queued before the trash requests, and the departure
 * rows go last, so a failure on the way leaves the rows of gone content for the next run.
 */
#include "app/backup/presence/presence_step.h"

#include "app/backup/presence/presence_reconciliation.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

namespace vellora::backup {

// Files without a fingerprint are left out, so content held only by such a file does not count as
// local. Two copies of one photo give a single id.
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
  auto checking = checkDeparturesWith(std::nullopt);
  co_return co_await std::move(checking);
}

QCoro::Task<DepartureCheck> PresenceReconciliationStep::checkDeparturesWith(
    std::optional<QHash<QString, database::MediaFingerprint>> known) {
  auto loading = departures_->loadDepartures();
  std::vector<database::LibraryDepartureRow> rows = co_await std::move(loading);
  // With no departures the fingerprints and sizes need not be read at all.
  if (rows.empty()) co_return DepartureCheck{};
  QHash<QString, database::MediaFingerprint> fingerprints;
  if (known) {
    fingerprints = std::move(*known);
  } else {
    auto reading = store_.cloud.loadMediaFingerprints();
    fingerprints = co_await std::move(reading);
  }
  // Stays empty when no size source was set; sortDepartures then works without sizes.
  QHash<QString, qint64> sizes;
  if (sizes_) {
    auto sizing = sizes_->itemSizes();
    sizes = co_await std::move(sizing);
  }
  // The worker gets its own rows, fingerprints and sizes by move, so it shares no data with the UI
  // thread.
  auto sorting =
      core::runIn(QThreadPool::globalInstance(),
                  [rows = std::move(rows), fingerprints = std::move(fingerprints),
                   sizes = std::move(sizes)] { return sortDepartures(rows, fingerprints, sizes); });
  DepartureSorting sorted = co_await std::move(sorting);
  // Content that came back needs no withdrawal, so its rows can go now, whereas the rows of gone
  // content wait for the end of reconcilePresence.
  if (!sorted.settled.isEmpty()) {
    auto deleting = departures_->deleteDepartures(sorted.settled);
    co_await std::move(deleting);
  }
  co_return std::move(sorted.check);
}

QCoro::Task<> PresenceReconciliationStep::reconcilePresence() {
  core::assertUiThread("PresenceReconciliationStep::reconcilePresence");
  auto reading = store_.cloud.loadMediaFingerprints();
  const QHash<QString, database::MediaFingerprint> fingerprints = co_await std::move(reading);
  auto asking = api_.currentDeviceId();
  const QString me = co_await std::move(asking);

  // Skipped while the ids are unknown, because the reconciliation then withdraws no other device
  // anyway.
  if (deviceIds_) {
    auto finding = core::runIn(QThreadPool::globalInstance(),
                               [snapshot = uploader_.snapshot(), known = *deviceIds_, me] {
                                 return unknownPresentDevices(snapshot, known, me);
                               });
    const QSet<QString> unknown = co_await std::move(finding);
    // An id missing from the list may be a new device rather than one that left, so the list is
    // fetched again before anything is withdrawn. Without a provider, or if it answers none, the
    // ids become unknown and other devices keep their marks.
    if (!unknown.isEmpty()) {
      std::optional<QSet<QString>> refreshed;
      if (deviceIdProvider_) {
        auto fetching = deviceIdProvider_();
        refreshed = co_await std::move(fetching);
      }
      deviceIds_ = std::move(refreshed);
    }
  }

  std::optional<DepartureCheck> departures;
  if (departures_) {
    // Passes the fingerprints already read, which spares a second read of the table.
    auto checking = checkDeparturesWith(fingerprints);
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
  // Undecided content must not be declared absent, and only content known to be gone may be
  // trashed. Without a departure source both limits stay unset.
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
  // Replaces the empty stamps from the worker, one fresh stamp per entry in list order.
  for (CatalogEntry& entry : result.entries) entry.hlc = api_.nextHlc();

  if (!result.entries.empty()) {
    const QSet<QString> trashed(result.trashedIds.cbegin(), result.trashedIds.cend());
    std::vector<CatalogEntry> trashPuts;
    std::vector<CatalogEntry> others;
    for (const CatalogEntry& entry : result.entries) {
      // A trashed item has two entries under the same key, its absence and its put. The op tells
      // them apart: the absence goes with the others, the put with its trash request.
      const bool trashPut = entry.op == database::CatalogOp::put && trashed.contains(entry.key);
      (trashPut ? trashPuts : others).push_back(entry);
    }
    if (!others.empty()) {
      auto adding = uploader_.addEntries(std::move(others));
      co_await std::move(adding);
    }
    // One trash request names at most 500 ids: a larger one would be refused before it is
    // sent and stay first in the uploader's queue, holding back everything behind it.
    for (qsizetype from = 0; from < result.trashedIds.size(); from += MediaApi::kMaxTrashIds) {
      // mid() returns a shorter list at the end, so with a limit of 500, 1200 ids make requests of
      // 500, 500 and 200, each with just the puts of its own ids.
      const QStringList ids = result.trashedIds.mid(from, MediaApi::kMaxTrashIds);
      const QSet<QString> inRequest(ids.cbegin(), ids.cend());
      std::vector<CatalogEntry> puts;
      for (const CatalogEntry& entry : trashPuts) {
        if (inRequest.contains(entry.key)) puts.push_back(entry);
      }
      auto moving = uploader_.moveToCloudTrash(ids, std::move(puts), 0);
      co_await std::move(moving);
    }
  }

  // Without a loaded, authorized library no absence was declared above, so the rows must stay for
  // a run that can declare it. Undecided rows stay in either case.
  if (departures && !departures->gone.isEmpty() && loaded && authorized) {
    const QStringList gone(departures->gone.cbegin(), departures->gone.cend());
    auto deleting = departures_->deleteDepartures(gone);
    co_await std::move(deleting);
  }
}

}  // namespace vellora::backup
