#pragma once

#include "app/core/value.h"
#include "app/core/value_notifier.h"
#include "app/database/library_index_dao.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/library_locator.h"
#include "app/library/media_bridge.h"
#include "app/library/thumbnail_disk_cache.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace vellora::library {

// The thumbnail run as the views show it.
struct ThumbnailProgress {
  int done = 0;
  int total = 0;
  bool running = false;
  auto fields() const { return std::tie(done, total, running); }
  VELLORA_VALUE(ThumbnailProgress)
};

// The longest side asked of the host for nominal size `nominal`, given the item's size when
// known: the shorter side of the thumbnail then comes out at about `nominal`. Between
// `nominal` and three times it; 1.5 times it when the size is unknown.
int fitThumbnailSize(int nominal, std::optional<qint64> width, std::optional<qint64> height);

// Makes the 512 and 256 pixel thumbnails of library items through the host, stores them in
// the disk cache and records each item's thumbnail state. Tiles on screen ask with priority
// and go first (the latest first); a background pass works through every item still
// without thumbnails. At most four items are made at once.
//
// One instance for the app's life; its collaborators must outlive it. UI thread only.
class ThumbnailQueue {
 public:
  static constexpr int kMaxInFlight = 4;
  static constexpr int kBatchSize = 200;
  static constexpr int kFlushCount = 100;
  static constexpr qint64 kFlushDelayMs = 500;
  static constexpr int kLargeSize = 512;
  static constexpr int kSmallSize = 256;

  // Flushes pending states on real timers.
  ThumbnailQueue(ThumbnailDiskCache& cache, database::LibraryIndexDatabase& db, MediaBridge& media,
                 LibraryLocator& locator);
  ThumbnailQueue(ThumbnailDiskCache& cache, database::LibraryIndexDatabase& db, MediaBridge& media,
                 LibraryLocator& locator, kit::TimerScheduler& timers);
  ~ThumbnailQueue();
  ThumbnailQueue(const ThumbnailQueue&) = delete;
  ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

  // True when both thumbnails were made and "ready" recorded. Requests for one key share one
  // job; a request with priority moves a waiting job ahead.
  QCoro::Task<bool> request(QString itemKey, bool priority);
  // The stored thumbnail (size 512 or 256), or a null array; a miss asks with priority and
  // reads again.
  QCoro::Task<QByteArray> thumbnailBytes(QString itemKey, int size);
  // A background pass over the items of these roots that still have no thumbnails. While a
  // pass runs, another call returns at once and makes the running pass go round once more.
  QCoro::Task<> runBackground(QStringList rootIds);
  // Forgets the stored thumbnails of these items and gives them a new version.
  QCoro::Task<> evict(QStringList itemKeys);
  // The generation plus the key's eviction count.
  int versionOf(const QString& itemKey) const;
  // Part of clearing every thumbnail of the library: a new generation, no eviction counts,
  // an empty cache and every "ready" row back to "none".
  QCoro::Task<> reset();
  // The disk cache's byte limit (ThumbnailDiskCache::setLimit).
  QCoro::Task<> setCacheLimit(qint64 bytes) { return cache_.setLimit(bytes); }
  const core::ValueNotifier<ThumbnailProgress>& progress() const { return progress_; }

  int generation() const { return generation_; }
  int inFlight() const { return inFlight_; }
  bool backgroundRunning() const { return running_; }
  // No job, pass or state write is under way (a queue may be destroyed only then).
  bool idle() const { return inFlight_ == 0 && activePasses_ == 0 && writes_ == 0; }
  int pendingStates() const { return static_cast<int>(pending_.size()); }

 private:
  // One item's work, shared by every request for it.
  struct Job {
    bool priority = false;
    bool started = false;
    std::optional<bool> result;
    std::vector<std::coroutine_handle<>> waiters;
  };
  struct JobAwaiter {
    std::shared_ptr<Job> job;
    bool await_ready() const noexcept { return job->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { job->waiters.push_back(handle); }
    bool await_resume() const noexcept { return *job->result; }
  };
  // What a job's result is measured against: a reset or an eviction while it ran makes it
  // stale. The version alone cannot tell, as a reset may give a key its old number again.
  struct Stamp {
    int generation = 0;
    int evictions = 0;
    bool operator==(const Stamp&) const = default;
  };

  void pump();
  QCoro::Task<> runJob(QString itemKey, std::shared_ptr<Job> job);
  QCoro::Task<bool> generate(QString itemKey);
  Stamp stampOf(const QString& itemKey) const;
  void recordState(const QString& itemKey, const QString& state);
  QCoro::Task<> flushStates();
  void flushLater();
  void publishProgress();
  QCoro::Task<> readCounts();
  QCoro::Task<> runIteration(QStringList rootIds);
  QCoro::Task<> requestForPass(QString itemKey, std::shared_ptr<QSet<QString>> skip);

  ThumbnailDiskCache& cache_;
  database::LibraryIndexDao dao_;
  MediaBridge& media_;
  LibraryLocator& locator_;
  std::unique_ptr<kit::TimerScheduler> ownTimers_;
  kit::TimerScheduler& timers_;
  core::ValueNotifier<ThumbnailProgress> progress_;

  QHash<QString, std::shared_ptr<Job>> jobs_;
  std::vector<QString> priorityKeys_;  // served from the back
  std::deque<QString> normalKeys_;
  QHash<QString, QString> pending_;  // key to state, the latest state of each key
  QSet<QString> unwritten_;          // keys whose state write failed in this iteration
  QHash<QString, int> evictions_;
  kit::Timer flushTimer_;
  int inFlight_ = 0;
  bool running_ = false;
  bool rerun_ = false;
  int activePasses_ = 0;  // running, or reading the counts once more at its end
  int writes_ = 0;        // state writes under way
  qint64 done_ = 0;
  qint64 total_ = 0;
  int generation_ = 0;
};

}  // namespace vellora::library
