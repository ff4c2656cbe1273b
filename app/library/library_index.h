#pragma once

#include "app/core/stream.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/index_item_list.h"
#include "app/library/library_index_lookups.h"
#include "app/library/media_entry.h"
#include "app/library/media_enums.h"
#include "app/library/scan_result.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vellora::library {

class LibraryIndexFollow;
class LibraryLinkCleanup;
struct PendingKeyTable;
class LibraryService;

// The published index: every library item newest first, whether a load has finished, and
// the library's access state. An immutable value; copies share the items. Two states are
// equal when their items, access and loaded flag are (withCloud does not count).
//
// The lookups are built on first use and kept with the value; any thread may build them
// (prepareLookups), so that the index can have them ready before it publishes.
class LibraryIndexState {
 public:
  // No items, access notDetermined, not loaded.
  LibraryIndexState() = default;
  LibraryIndexState(IndexItemList items, MediaAccess access, bool loaded, bool withCloud = false)
      : items_(std::move(items)), access_(access), loaded_(loaded), withCloud_(withCloud) {}
  static LibraryIndexState initial() { return {}; }

  const IndexItemList& items() const { return items_; }
  MediaAccess access() const { return access_; }
  bool loaded() const { return loaded_; }
  // Set only on listings merged with cloud records; never by the index.
  bool withCloud() const { return withCloud_; }

  // Item key to item.
  ItemsByKey byKey() const;
  // Item key to position.
  PositionsByKey indexByKey() const;
  // Content id to the position of the first item that carries it.
  const QHash<QString, qsizetype>& firstIndexByContentId() const;
  // The keys of the library items whose file the last scan did not find.
  const QSet<QString>& missingKeys() const;
  // The root that holds a library item's file; none for a key not listed or not local.
  std::optional<QString> rootIdOf(const QString& key) const;
  // Builds the lookups now; safe on any thread.
  void prepareLookups() const;

  // Keeps withCloud.
  LibraryIndexState copyWith(std::optional<IndexItemList> items,
                             std::optional<MediaAccess> access = std::nullopt,
                             std::optional<bool> loaded = std::nullopt) const;

  bool operator==(const LibraryIndexState& other) const {
    return loaded_ == other.loaded_ && access_ == other.access_ && items_ == other.items_;
  }

 private:
  friend class LibraryIndexFollow;  // makes a state's lookups from the state before it

  struct Lookups {
    std::once_flag keysOnce;
    KeyPositions keys;
    std::once_flag contentIdsOnce;
    QHash<QString, qsizetype> firstIndexByContentId;
    std::once_flag missingOnce;
    QSet<QString> missing;
  };
  const KeyPositions& keyIndex() const;

  IndexItemList items_;
  MediaAccess access_ = MediaAccess::notDetermined;
  bool loaded_ = false;
  bool withCloud_ = false;
  std::shared_ptr<Lookups> lookups_ = std::make_shared<Lookups>();
};

// The in-memory index of every library item that the views show. It reads the library
// 1,000 rows a page, publishing what it has after each page of the first load; follows each
// write of a scan by reading again only the rows it touched (one read and one update at a
// time, each taking in every batch that came meanwhile); reloads 500 ms after a change
// signal that no batch covered (the newest items first, then everything); and lets items be
// taken out or put back at once, without a reload. After a full read it removes the
// catalog links of items that left the library.
//
// What a million items would cost this thread (lookups, updates, gathering the ids of the
// batches, freeing old lists) is done on a pool thread; this thread only swaps the published
// value. An update makes its key table from the one before (what changed since a full table);
// once that has grown, one full table is built for the latest list beside the updates (one
// at a time, the latest list winning) and the next update goes on from it.
//
// One for the app's life. Holds the service, the link cleanup and the timer scheduler,
// which must outlive it. Work it started (a load or a reload in flight) ends quietly when
// it resumes after the index is gone. UI thread only.
class LibraryIndex {
 public:
  static constexpr qint64 kReloadDebounceMs = 500;
  static constexpr int kPageSize = 1000;
  static constexpr int kNewestPageSize = 100;
  static constexpr int kNewestLimit = 5000;
  // A new full key table is built once the keys changed since the last one outnumber this
  // share of the items (or the floor, for a small library).
  static constexpr std::size_t kKeyTableRebuildShare = 32;
  static constexpr std::size_t kKeyTableRebuildFloor = 32;

  LibraryIndex(LibraryService& service, LibraryLinkCleanup& cleanup, kit::TimerScheduler& timers);
  ~LibraryIndex();
  LibraryIndex(const LibraryIndex&) = delete;
  LibraryIndex& operator=(const LibraryIndex&) = delete;

  // The first full load, started by the first call; later calls share it. When the library
  // may not be read, the next call loads again.
  QCoro::Task<> ready();
  // Completes once the first page of a load, or an empty or failed state, is published.
  QCoro::Task<> firstPage();
  bool firstPageDone() const;

  core::Stream<LibraryIndexState> states() const { return states_.stream(); }
  const LibraryIndexState& state() const { return state_; }

  // Takes the items out at once; a reload that was already reading does not bring them back.
  void dropItems(const QStringList& keys);
  // Puts the items back at once (those not in the index already).
  void restoreItems(std::vector<MediaEntry> items);

  qint64 generation() const { return generation_; }
  bool refreshRunning() const { return refreshRunning_; }
  // Scan batches taken in and not yet shown, or being read.
  bool updatesPending() const { return updating_ || !batches_.empty(); }

 private:
  class Completion;

  QCoro::Task<> load();
  QCoro::Task<> runLoad(std::shared_ptr<Completion> done);
  QCoro::Task<> reload(MediaAccess access, bool progressive);
  QCoro::Task<> refreshNewest();
  QCoro::Task<> refreshLoop();
  void onChange();
  void onDebounce();
  void onItemChanges(const ScanBatch& batch);
  QCoro::Task<> updateLoop();
  // Builds a full key table for the published list on a pool thread, for the next update.
  QCoro::Task<> rebuildKeyTable();
  QSet<QString> hiddenKeys(qint64 generation) const;
  IndexItemList filterDropped(const IndexItemList& items, qint64 generation) const;
  // `followed`: a state made by updateLoop (its key table follows the one before).
  void publish(LibraryIndexState next, bool followed = false);
  // Builds the published state's lookups on a pool thread (a view that asks first waits).
  void prepareLater(const LibraryIndexState& state);
  // Lets the last reference to a value (an old state, a long list of ids) go on a pool
  // thread.
  template <typename T>
  static void releaseLater(T old);
  void completeFirstPage();

  LibraryService& service_;
  LibraryLinkCleanup& cleanup_;
  kit::TimerScheduler& timers_;

  core::Publisher<LibraryIndexState> states_;
  LibraryIndexState state_;
  qint64 published_ = 0;  // states published so far
  std::shared_ptr<Completion> ready_;
  std::shared_ptr<Completion> firstPage_;
  qint64 generation_ = 0;
  QHash<QString, qint64> droppedKeys_;
  qint64 drops_ = 0;  // dropItems calls so far
  core::Subscription changes_;
  core::Subscription itemChanges_;
  std::vector<ScanBatch> batches_;  // taken in, not read yet (kept as they came: cheap here)
  bool updating_ = false;
  bool rebuildingKeys_ = false;
  qint64 keyTableEpoch_ = 0;  // a publish that no update made: a table in flight is of no use
  std::vector<QStringList> changedSinceKeyTable_;     // ids of updates since the table's list
  std::shared_ptr<PendingKeyTable> pendingKeyTable_;  // built, for the next update
  int reloads_ = 0;                                   // reloads running
  kit::Timer debounce_;
  bool refreshRunning_ = false;
  bool rerun_ = false;
  // Its coroutines hold a weak copy and stop when they resume after the index is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vellora::library
