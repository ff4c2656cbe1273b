#include "app/library/library_service.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/departure_recorder.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/thumbnail_queue.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSet>

#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

// The per-scan trace (counts and duration) is for developers only: off unless
// QT_LOGGING_RULES="vellora.library.scan.debug=true".
Q_LOGGING_CATEGORY(scanTrace, "vellora.library.scan", QtInfoMsg)

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> LibraryService::rescan(std::optional<QString> rootId, WholeScan kind) {
  auto loading = roots_.roots();
  const RootList roots = co_await std::move(loading);

  // Every scan is queued before the first wait, so each keeps its place in the chain and a
  // failing one does not keep the others from running.
  std::vector<QCoro::Task<>> scans;
  for (const LibraryRoot& root : roots) {
    if (rootId && root.id != *rootId) continue;
    scans.push_back(
        runExclusive([this, id = root.id, kind] { return scanRoot(id, std::nullopt, kind); }));
  }

  std::exception_ptr firstFailure;
  for (QCoro::Task<>& scan : scans) {
    try {
      co_await std::move(scan);
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (firstFailure) {
    core::logLine(u"biblioteca", u"falha numa leitura: "_s + core::errorTypeName(firstFailure));
  }
}

QCoro::Task<> LibraryService::scanRoot(QString rootId, std::optional<QStringList> subpaths,
                                       WholeScan kind) {
  std::optional<LibraryRoot> root = locator_.rootById(rootId);
  if (!root) co_return;

  if (!subpaths) {
    auto refreshing = refreshRootAccess(*root);
    root = co_await std::move(refreshing);
    syncWatchers();
    publishUnavailableRoots();
  }
  if (!root || !root->available) co_return;

  scanProgress_.set(
      scanProgress_.value().copyWith({.rootName = root->displayName, .filesFound = 0}));
  QElapsedTimer stopwatch;
  stopwatch.start();

  auto guarding = shouldGuardEmptyRoot(*root);
  const bool guardEmptyRoot = co_await std::move(guarding);

  ScanResult result;
  std::exception_ptr failure;
  try {
    auto scanning = scanner_.scan(
        root->id, root->path, subpaths, guardEmptyRoot, [this] { notifyChanged(false, true); },
        [this](int found) {
          scanProgress_.set(scanProgress_.value().copyWith({.filesFound = found}));
        },
        [this](const ScanBatch& batch) { reportScanBatch(batch); }, kind == WholeScan::sweep);
    result = co_await std::move(scanning);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"biblioteca", u"falha ao ler uma pasta: "_s + core::errorTypeName(failure));
    // Taken as a scan that changed nothing: what it committed before failing stays, and the
    // follow-up below still resets the progress and starts the thumbnail run.
    result = ScanResult::notCompleted();
    result.completed = true;
  }

  // This scan is one of the pending actions; the progress stays up while others wait.
  if (pendingActions_ <= 1) scanProgress_.set(scanProgress_.value().copyWith({.idle = true}));

  if (scanTrace().isDebugEnabled()) {
    const QString trace = u"a leitura "_s + (result.full ? u"completa"_s : u"de parte"_s) +
                          u" de uma pasta ("_s + QString::number(result.seen) + u" arquivos, "_s +
                          QString::number(result.added) + u" novos, "_s +
                          QString::number(result.probed) + u" sondados)"_s;
    qCDebug(scanTrace).noquote() << trace << stopwatch.elapsed() << "ms";
  }

  if (!result.completed) {
    // The walk failed or the root listed empty while it holds items: its folder may be gone,
    // so find out now rather than at the next check.
    auto refreshing = refreshRootAccess(*root);
    co_await std::move(refreshing);
    syncWatchers();
    publishUnavailableRoots();
    co_return;
  }

  if (result.full) {
    auto stamping =
        roots_.updateRoot(root->id, RootUpdate{.lastScanAt = timers_.clock().now().toUTC()});
    co_await std::move(stamping);
  }

  if (!result.departedIds.isEmpty()) {
    auto noting = departures_.noteDepartures(result.departedListedIds);
    co_await std::move(noting);
    const QSet<QString> listed(result.departedListedIds.cbegin(), result.departedListedIds.cend());
    QStringList unlisted;
    for (const QString& id : result.departedIds) {
      if (!listed.contains(id)) unlisted << id;
    }
    auto dropping = departures_.dropFingerprints(unlisted);
    co_await std::move(dropping);
  }
  if (!result.changedIds.isEmpty()) {
    auto noting = departures_.noteChanges(result.changedIds);
    co_await std::move(noting);
  }
  if (!result.departedIds.isEmpty() || !result.changedIds.isEmpty()) {
    auto evicting = thumbnails_.evict(result.departedIds + result.changedIds);
    co_await std::move(evicting);
  }

  if (result.hasChanges()) {
    thumbnailRevision_.set(thumbnailRevision_.value() + 1);
    notifyChanged(true, true);  // each write was named on itemChanges() as it committed
  }

  // Only the last queued scan starts the background run; it is not awaited, so it overlaps
  // later actions (the queue guards itself).
  if (pendingActions_ <= 1) {
    auto running = thumbnails_.runBackground(availableRootIds());
    (void)running;
  }
}

void LibraryService::publishUnavailableRoots() {
  QStringList names;
  for (const LibraryRoot& root : roots_.currentRoots()) {
    if (!root.available) names << root.displayName;
  }
  if (names == scanProgress_.value().unavailableRoots) return;
  scanProgress_.set(scanProgress_.value().copyWith({.unavailableRoots = names}));
}

QStringList LibraryService::availableRootIds() const {
  QStringList ids;
  for (const LibraryRoot& root : roots_.currentRoots()) {
    if (root.available) ids << root.id;
  }
  return ids;
}

}  // namespace vellora::library
