#pragma once

#include "app/core/stream.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/library_index.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <memory>

namespace vellora::views {

// What the timeline reads of the library index: its current value and each new one.
class LocalListing {
 public:
  virtual ~LocalListing() = default;
  virtual const library::LibraryIndexState& state() const = 0;
  virtual core::Stream<library::LibraryIndexState> states() const = 0;
};

// The library index as a LocalListing. Holds the index, which must outlive it.
class IndexListing final : public LocalListing {
 public:
  explicit IndexListing(library::LibraryIndex& index) : index_(index) {}
  const library::LibraryIndexState& state() const override { return index_.state(); }
  core::Stream<library::LibraryIndexState> states() const override { return index_.states(); }

 private:
  library::LibraryIndex& index_;
};

// The listing of a local source: its current value at once, then every new one.
Feed<library::LibraryIndexState> watchMediaListing(const LocalListing& listing);

// The one list of everything the library views show: the library index's items and, while a
// cloud account is bound, the items only the cloud holds. It decides when a merge runs,
// where, with what, and what is published; the merge itself is the injected function.
//
// A burst of changes makes at most one rebuild at once and one more per 500 ms after the
// previous one ended, each with the latest inputs. Below 5,000 entries (local items plus
// cloud records) the merge runs on this thread; from 5,000 on, on a pool thread that shares
// the immutable inputs (the item runs, the record list, the content-id map) and copies none
// of them. One rebuild runs at a time, so values are published in the order rebuilds
// started. A merge that throws is logged, and the local value is published instead.
//
// One for the app's life, started by the first current() or watch(). Holds the listing, the
// catalog source and the timer scheduler, which must outlive it. UI thread only.
class UnifiedTimeline {
 public:
  static constexpr std::size_t kBackgroundThreshold = 5000;
  static constexpr qint64 kCoolDownMs = 500;

  // `fingerprints`: the content id of each library item, again after every change of the
  // fingerprints (watchMediaFingerprints).
  UnifiedTimeline(const LocalListing& local, const CloudCatalogSource& cloud,
                  Feed<ContentIdByKey> fingerprints, kit::TimerScheduler& timers,
                  MergeLocalAndCloud merge, QThreadPool* pool = QThreadPool::globalInstance());
  ~UnifiedTimeline();
  UnifiedTimeline(const UnifiedTimeline&) = delete;
  UnifiedTimeline& operator=(const UnifiedTimeline&) = delete;

  // The last published value (before any, the local value, or the small merge of the start).
  const library::LibraryIndexState& current();
  // The current value at once, then every value published after it.
  Feed<library::LibraryIndexState> watch();

  // Tests and benchmarks: rebuilds started so far, and whether one is running.
  int rebuildCount() const { return rebuilds_; }
  bool rebuilding() const { return running_; }

 private:
  void start();
  void requestRebuild();
  void rebuild();
  QCoro::Task<> runRebuild();
  library::LibraryIndexState mergeNow(const PresentMedia& records) const;
  void publish(library::LibraryIndexState value);

  const LocalListing& local_;
  const CloudCatalogSource& cloud_;
  Feed<ContentIdByKey> fingerprints_;
  kit::TimerScheduler& timers_;
  MergeLocalAndCloud merge_;
  QThreadPool* pool_;

  library::LibraryIndexState current_;
  library::LibraryIndexState lastLocal_;
  SnapshotRef lastCatalog_ = emptyCatalogSnapshot();
  ContentIdByKey contentIdByKey_;
  bool started_ = false;
  bool stale_ = false;
  bool running_ = false;
  int rebuilds_ = 0;
  kit::Timer coolDown_;
  core::Subscription localChanges_;
  core::Subscription catalogChanges_;
  core::Subscription fingerprintChanges_;
  core::Publisher<library::LibraryIndexState> output_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vellora::views
