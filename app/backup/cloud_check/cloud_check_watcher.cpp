/*
 * Counts library items that may already be in the cloud and has backup cycles settle them.
 * Listing, catalog and fingerprint events all meet in schedule(), which restarts one timer; when
 * it fires, check() counts, publishes, awaits the cycles and arms a second timer for settle(). The
 * running flag keeps one check from starting while another awaits its cycles, and the last count
 * keeps an unchanged result from asking for cycles again.
 */
#include "app/backup/cloud_check/cloud_check_watcher.h"

#include "app/backup/engine/queue_planning.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

namespace vellora::backup {

namespace {

// Dropping a QCoro::Task does not stop its coroutine, so the check goes on after the timer
// callback returns.
void startDetachedCloudCheck(QCoro::Task<> task) {
  Q_UNUSED(task);
}

}  // namespace

CloudCheckWatcher::CloudCheckWatcher(CloudCheckSources& sources, CheckingCountSink& progress,
                                     kit::TimerScheduler& timers)
    : sources_(sources), progress_(progress), timers_(timers) {}

CloudCheckWatcher::~CloudCheckWatcher() {
  *alive_ = false;
  active_ = false;
  subscriptions_.clear();
}

void CloudCheckWatcher::start() {
  core::assertUiThread("CloudCheckWatcher::start");
  if (started_) return;
  started_ = true;
  active_ = true;
  subscriptions_.push_back(
      sources_.listingChanges().listen([this](const library::LibraryIndexState&) { schedule(); }));
  subscriptions_.push_back(
      sources_.snapshots().listen([this](const CatalogSnapshot&) { schedule(); }));
  subscriptions_.push_back(sources_.watchFingerprints([this](const FingerprintMap& map) {
    // Kept as a copy because count() needs the keys long after this callback ends.
    fingerprints_ = map;
    schedule();
  }));
}

// Only the keys matter here: an item counts as fingerprinted whatever its content id is.
int CloudCheckWatcher::count() const {
  if (!sources_.boundAccount()) return 0;
  QSet<QString> fingerprinted;
  fingerprinted.reserve(fingerprints_.size());
  for (auto it = fingerprints_.cbegin(); it != fingerprints_.cend(); ++it) {
    fingerprinted.insert(it.key());
  }
  const QSet<QString> matches = matchAlreadyInCloud(presentCatalogMedia(sources_.snapshot()),
                                                    fingerprinted, sources_.listing());
  return int(matches.size());
}

void CloudCheckWatcher::schedule() {
  if (!sources_.boundAccount()) {
    debounce_.cancel();
    // Forgetting the count lets the next account's first result start cycles even when it is the
    // same number.
    lastCount_.reset();
    if (progress_.checkingCount() != 0) publishCheckingCount(0);
    return;
  }
  // Events at 0 ms and 600 ms give one check, at 1600 ms.
  debounce_ = timers_.singleShot(kDebounceMs, [this] { runScheduledCheck(); });
}

void CloudCheckWatcher::runScheduledCheck() {
  startDetachedCloudCheck(check());
}

QCoro::Task<> CloudCheckWatcher::check() {
  if (!active_ || running_) co_return;
  int n = 0;
  try {
    n = count();
  } catch (const std::exception& error) {
    core::logLine(u"nuvem", QStringLiteral("a contagem da conferência falhou: ") +
                                core::errorTypeName(error));
    co_return;
  }
  // Counts of 3, 3 run cycles once, and the second 3 hides the indicator; 3, 0, 3 run them twice,
  // because the zero clears the remembered count.
  if (n == 0 || lastCount_ == n) {
    if (n == 0) lastCount_.reset();
    publishCheckingCount(0);
    co_return;
  }
  publishCheckingCount(n);
  lastCount_ = n;
  running_ = true;
  const std::weak_ptr<bool> alive = alive_;
  try {
    auto cycles = sources_.runCycles();
    co_await cycles;
  } catch (const std::exception& error) {
    core::logLine(u"nuvem", QStringLiteral("a conferência parou: ") + core::errorTypeName(error));
  }
  // The watcher may be destroyed during the await, which expires this pointer; it must be tested
  // before any member is touched.
  if (alive.expired()) co_return;
  running_ = false;
  if (!active_) co_return;
  settle_ = timers_.singleShot(kSettleMs, [this, n] { settle(n); });
}

// With 5 published, a recount of 5 or more hides it, while 4 leaves it up.
void CloudCheckWatcher::settle(int n) {
  if (!active_) return;
  int again = 0;
  try {
    again = count();
  } catch (const std::exception& error) {
    core::logLine(u"nuvem", QStringLiteral("a contagem da conferência falhou: ") +
                                core::errorTypeName(error));
    return;
  }
  // The cycles did not lower it: hide the indicator until the count changes.
  if (again >= n) publishCheckingCount(0);
}

void CloudCheckWatcher::publishCheckingCount(int count) {
  progress_.publishCheckingCount(count);
}

}  // namespace vellora::backup
