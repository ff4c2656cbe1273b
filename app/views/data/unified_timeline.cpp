/*
 * Merges the local listing with the cloud catalog and publishes the result as one timeline. The
 * three listeners set up by start() store the newest local value, snapshot and content-id map,
 * then ask for a rebuild, apart from local values without a bound cloud, which are published
 * directly. runRebuild() reads those stored inputs, merges them in place or on the pool, and sends
 * the value out through publish(), which replaces current_. The flags stale_ and running_ and the
 * cool-down timer join requests that come close together into one later rebuild.
 */
#include "app/views/data/unified_timeline.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/worker.h"
#include "app/views/data/release_later.h"

#include <exception>
#include <utility>

namespace vellora::views {
namespace {

using library::LibraryIndexState;

}  // namespace

Feed<LibraryIndexState> watchMediaListing(const LocalListing& listing) {
  const LocalListing* source = &listing;
  return Feed<LibraryIndexState>::startingWith([source] { return source->state(); },
                                               listing.states());
}

UnifiedTimeline::UnifiedTimeline(const LocalListing& local, const CloudCatalogSource& cloud,
                                 Feed<ContentIdByKey> fingerprints, kit::TimerScheduler& timers,
                                 MergeLocalAndCloud merge, QThreadPool* pool)
    : local_(local),
      cloud_(cloud),
      fingerprints_(std::move(fingerprints)),
      timers_(timers),
      merge_(std::move(merge)),
      pool_(pool),
      contentIdByKey_(std::make_shared<const ContentIdIndex>()) {}

UnifiedTimeline::~UnifiedTimeline() = default;

const LibraryIndexState& UnifiedTimeline::current() {
  start();
  return current_;
}

Feed<LibraryIndexState> UnifiedTimeline::watch() {
  start();
  return Feed<LibraryIndexState>::startingWith([this] { return current_; }, output_.stream());
}

void UnifiedTimeline::start() {
  if (started_) return;
  started_ = true;
  lastLocal_ = local_.state();
  current_ = lastLocal_;
  lastCatalog_ = cloud_.snapshot();

  // The listing's current value is the one just taken: only later values are followed.
  localChanges_ = local_.states().listen([this](const LibraryIndexState& value) {
    releaseLater(pool_, std::exchange(lastLocal_, value));
    if (!cloud_.isBound()) {
      publish(lastLocal_);
    } else {
      requestRebuild();
    }
  });
  catalogChanges_ = cloud_.snapshots().listen([this](const SnapshotRef& snapshot) {
    // A null snapshot becomes the empty one, because the rebuild dereferences lastCatalog_ without
    // a test.
    lastCatalog_ = snapshot ? snapshot : emptyCatalogSnapshot();
    requestRebuild();
  });
  // Fingerprint errors are not the timeline's to handle; the rows come again on a change.
  fingerprintChanges_ = fingerprints_.listen([this](const ContentIdByKey& rows) {
    contentIdByKey_ = rows ? rows : std::make_shared<const ContentIdIndex>();
    requestRebuild();
  });

  if (!cloud_.isBound()) return;
  // A small merge is done before start() returns, so the first reader already gets the merged
  // value; a larger one leaves the local value in current_ until the rebuild publishes.
  if (lastLocal_.items().size() + lastCatalog_->mediaCount() < kBackgroundThreshold) {
    try {
      current_ = mergeNow(presentCatalogMedia(*lastCatalog_));
    } catch (const std::exception& e) {
      core::logLine(u"linha do tempo única",
                    QStringLiteral("a junção falhou: ") + core::errorTypeName(e));
    } catch (...) {
      core::logLine(u"linha do tempo única", QStringLiteral("a junção falhou: Error"));
    }
  }
  requestRebuild();
}

// While a rebuild runs or cools down, this just sets stale_. If one ends at 40 ms, changes at 100
// and 300 ms both wait for the timer at 540 ms, which starts a single rebuild.
void UnifiedTimeline::requestRebuild() {
  stale_ = true;
  if (!running_ && !coolDown_.isActive()) rebuild();
}

void UnifiedTimeline::rebuild() {
  if (!stale_ || running_) return;
  running_ = true;
  // Cleared before the inputs are read, so a change that comes during the merge sets it again and
  // is not lost.
  stale_ = false;
  ++rebuilds_;
  auto rebuilding = runRebuild();  // runs on by itself; clears running_ when it ends
}

LibraryIndexState UnifiedTimeline::mergeNow(const PresentMedia& records) const {
  return merge_(cloud_.catalogLoaded(), records, contentIdByKey_, lastLocal_);
}

QCoro::Task<> UnifiedTimeline::runRebuild() {
  // The coroutine can outlive the timeline while the worker merges. This weak reference lives in
  // the coroutine's own frame, so after the wait it can tell whether the members still exist.
  std::weak_ptr<int> alive = alive_;
  try {
    if (cloud_.isBound()) {
      PresentMedia records = presentCatalogMedia(*lastCatalog_);
      const std::size_t entries = lastLocal_.items().size() + (records ? records->size() : 0);
      if (entries < kBackgroundThreshold) {
        publish(mergeNow(records));
      } else {
        // The worker gets shared references to the inputs as they are now; it changes none.
        auto merging = core::runIn(
            pool_, [merge = merge_, loaded = cloud_.catalogLoaded(), records = std::move(records),
                    ids = contentIdByKey_, local = lastLocal_] {
              LibraryIndexState value = merge(loaded, records, ids, local);
              value.prepareLookups();
              return value;
            });
        LibraryIndexState merged = co_await std::move(merging);
        if (alive.expired()) co_return;
        publish(std::move(merged));
      }
    } else {
      publish(lastLocal_);
    }
  } catch (const std::exception& e) {
    if (alive.expired()) co_return;
    core::logLine(u"linha do tempo única",
                  QStringLiteral("a junção falhou: ") + core::errorTypeName(e));
    // lastLocal_ may be newer than the value the failed merge was given; the newest one is
    // published.
    publish(lastLocal_);
  } catch (...) {
    if (alive.expired()) co_return;
    core::logLine(u"linha do tempo única", QStringLiteral("a junção falhou: Error"));
    publish(lastLocal_);
  }
  // Cleared after publish(), so a request made by a listener during it waits for the timer instead
  // of starting a nested rebuild.
  running_ = false;
  coolDown_ = timers_.singleShot(kCoolDownMs, [this] {
    if (stale_) rebuild();
  });
}

void UnifiedTimeline::publish(LibraryIndexState value) {
  LibraryIndexState old = std::exchange(current_, std::move(value));
  const LibraryIndexState sent = current_;
  // The output keeps a copy of what it sent last; it lets go of `old` here, so the last
  // reference must still be ours to hand to the pool.
  output_.publish(sent);
  releaseLater(pool_, std::move(old));
}

}  // namespace vellora::views
