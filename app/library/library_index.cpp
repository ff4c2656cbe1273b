#include "app/library/library_index.h"

#include "app/core/async_gate.h"
#include "app/core/log.h"
#include "app/core/worker.h"
#include "app/library/library_index_follow.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/library_service.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <utility>

namespace vellora::library {
namespace {

QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("erro desconhecido");
}

void logIndex(const QString& message) {
  core::logLine(u"índice", message);
}

}  // namespace

// ---- state ----

const KeyPositions& LibraryIndexState::keyIndex() const {
  std::call_once(lookups_->keysOnce, [this] { lookups_->keys = KeyPositions::of(items_); });
  return lookups_->keys;
}

ItemsByKey LibraryIndexState::byKey() const {
  return ItemsByKey(&items_, &keyIndex());
}

PositionsByKey LibraryIndexState::indexByKey() const {
  return PositionsByKey(&items_, &keyIndex());
}

const QHash<QString, qsizetype>& LibraryIndexState::firstIndexByContentId() const {
  std::call_once(lookups_->contentIdsOnce, [this] {
    QHash<QString, qsizetype> map;
    qsizetype i = 0;
    for (const MediaEntry& item : items_) {
      if (const std::optional<QString> id = item.contentId(); id && !map.contains(*id)) {
        map.insert(*id, i);
      }
      ++i;
    }
    lookups_->firstIndexByContentId = std::move(map);
  });
  return lookups_->firstIndexByContentId;
}

const QSet<QString>& LibraryIndexState::missingKeys() const {
  std::call_once(lookups_->missingOnce, [this] {
    QSet<QString> keys;
    for (const MediaEntry& item : items_) {
      if (item.isMissing()) keys.insert(item.key());
    }
    lookups_->missing = std::move(keys);
  });
  return lookups_->missing;
}

std::optional<QString> LibraryIndexState::rootIdOf(const QString& key) const {
  const MediaEntry* item = byKey().value(key);
  return item ? item->rootId() : std::nullopt;
}

void LibraryIndexState::prepareLookups() const {
  keyIndex();
  firstIndexByContentId();
  missingKeys();
}

LibraryIndexState LibraryIndexState::copyWith(std::optional<IndexItemList> items,
                                              std::optional<MediaAccess> access,
                                              std::optional<bool> loaded) const {
  return LibraryIndexState(items ? std::move(*items) : items_, access.value_or(access_),
                           loaded.value_or(loaded_), withCloud_);
}

// ---- a future that many may wait for ----

class LibraryIndex::Completion {
 public:
  bool done() const { return done_; }
  void complete() {
    if (done_) return;
    done_ = true;
    for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
      core::detail::resumeLater(waiter);
    }
  }
  static QCoro::Task<> wait(std::shared_ptr<Completion> self) {
    if (self->done_) co_return;
    core::detail::ParkAwaiter<std::vector<std::coroutine_handle<>>> park{&self->waiters_};
    co_await std::move(park);
  }

 private:
  bool done_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};

// ---- the index ----

template <typename T>
void LibraryIndex::releaseLater(T old) {
  QThreadPool::globalInstance()->start(
      [old = std::move(old)]() mutable { T gone = std::move(old); });
}

LibraryIndex::LibraryIndex(LibraryService& service, LibraryLinkCleanup& cleanup,
                           kit::TimerScheduler& timers)
    : service_(service),
      cleanup_(cleanup),
      timers_(timers),
      firstPage_(std::make_shared<Completion>()) {}

LibraryIndex::~LibraryIndex() = default;

QCoro::Task<> LibraryIndex::ready() {
  if (!ready_) {
    if (firstPage_->done()) firstPage_ = std::make_shared<Completion>();
    ready_ = std::make_shared<Completion>();
    // Held here: a load that ends at once (no access) forgets ready_ before we return.
    std::shared_ptr<Completion> done = ready_;
    auto loading = runLoad(done);  // runs on by itself and completes `done` when it ends
    return Completion::wait(done);
  }
  return Completion::wait(ready_);
}

QCoro::Task<> LibraryIndex::firstPage() {
  return Completion::wait(firstPage_);
}

bool LibraryIndex::firstPageDone() const {
  return firstPage_->done();
}

QCoro::Task<> LibraryIndex::runLoad(std::shared_ptr<Completion> done) {
  const std::weak_ptr<int> alive = alive_;
  std::exception_ptr error;
  try {
    auto loading = load();
    co_await std::move(loading);
  } catch (...) {
    error = std::current_exception();
  }
  if (alive.expired()) {
    done->complete();
    co_return;
  }
  if (error) {
    // load() handles its own failures; this is a safety net so that no waiter hangs.
    logIndex(QStringLiteral("falha ao carregar: ") + errorText(error));
    completeFirstPage();
  }
  done->complete();
}

QCoro::Task<> LibraryIndex::load() {
  MediaAccess access = MediaAccess::denied;
  try {
    access = service_.mediaAccess();
  } catch (...) {
    logIndex(QStringLiteral("falha ao ler o acesso: ") + errorText(std::current_exception()));
    access = MediaAccess::denied;
  }
  if (!isMediaAccessGranted(access)) {
    ready_.reset();  // the next ready() tries again
    ++generation_;
    publish(LibraryIndexState(IndexItemList(), access, true));
    completeFirstPage();
    co_return;
  }
  if (!changes_.active()) {
    // A change whose rows every scan batch named is followed through the batches.
    changes_ = service_.changes().listen([this](const bool& unreported) {
      if (unreported) onChange();
    });
    itemChanges_ =
        service_.itemChanges().listen([this](const ScanBatch& batch) { onItemChanges(batch); });
  }
  auto reading = reload(access, true);
  co_await std::move(reading);
}

namespace {

// The loaded list made ready to publish, off the UI thread: a row that a write moved
// between two pages is listed once, and the lookups are built.
struct Finished {
  LibraryIndexState all;    // every item read (the live keys of the link cleanup)
  LibraryIndexState shown;  // without the dropped ones
  bool changed = true;      // shown differs from the state it replaces
};

Finished finish(IndexItemList items, const QSet<QString>& hidden, MediaAccess access,
                const std::optional<LibraryIndexState>& before) {
  std::vector<std::size_t> duplicates;
  { const ItemKeyIndex probe(items, &duplicates); }
  if (!duplicates.empty()) {
    duplicates.erase(std::unique(duplicates.begin(), duplicates.end()), duplicates.end());
    items = items.withoutPositions(duplicates);
  }
  Finished out{LibraryIndexState(items, access, true), {}};
  out.shown = hidden.isEmpty() ? out.all : LibraryIndexState(items.without(hidden), access, true);
  out.shown.prepareLookups();
  if (before) out.changed = !(out.shown == *before);
  return out;
}

}  // namespace

QCoro::Task<> LibraryIndex::reload(MediaAccess access, bool progressive) {
  const qint64 generation = ++generation_;
  ++reloads_;
  struct Running {
    LibraryIndex* index;
    std::weak_ptr<int> alive;
    ~Running() {
      if (alive.expired()) return;
      // Batches that came during the read are read again now: the pages may predate them.
      if (--index->reloads_ == 0 && !index->batches_.empty() && !index->updating_) {
        index->updating_ = true;
        auto updating = index->updateLoop();
      }
    }
  } running{this, alive_};
  const std::weak_ptr<int> alive = alive_;

  IndexItemList items;
  bool pageFailed = false;
  // Each page goes on from the last row of the one before (its cursor), and the next page
  // is asked for before this one is merged, so that the database reads while the items are
  // sorted in. Pages are read on while they come back full, past the count: rows that a
  // scan adds below the reading position during the load would otherwise push the oldest
  // rows out of the last page, and those items would miss both the index and the live keys
  // of the link cleanup. The first page is read before the count, which has to go through
  // every row, so that the first screen does not wait for it.
  std::optional<LibraryPageCursor> cursor;
  std::optional<int> count;
  auto read = [this](int start, std::optional<LibraryPageCursor> after) {
    return service_.queryPage(start, start + kPageSize, std::move(after));
  };
  std::optional<QCoro::Task<LibraryService::Page>> pending(read(0, std::nullopt));
  for (int start = 0; pending; start += kPageSize) {
    LibraryService::Page page;
    std::exception_ptr pageError;
    try {
      QCoro::Task<LibraryService::Page> reading = std::move(*pending);
      pending.reset();
      page = co_await std::move(reading);
    } catch (...) {
      pageError = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (generation != generation_) co_return;  // a newer reload has started
    bool lastPageFull = false;
    if (pageError) {
      logIndex(QStringLiteral("falha ao ler a página %1: ").arg(start) + errorText(pageError));
      pageFailed = true;
      cursor.reset();  // the next page counts off its start instead
    } else {
      lastPageFull = int(page.items.size()) == kPageSize;
      cursor = page.last;
    }
    const int next = start + kPageSize;
    if (lastPageFull || next < count.value_or(0)) pending.emplace(read(next, cursor));

    if (!page.items.empty()) {
      // Rows come in capture-second order; items with a zone offset may sort elsewhere. A
      // row that a write moved to a later page is read twice; the finished list keeps it
      // once.
      std::vector<MediaEntry> kept = std::move(page.items);
      sortNewestFirst(kept);
      items = mergeIndexItems(items, std::move(kept));
      if (progressive) {
        publish(LibraryIndexState(filterDropped(items, generation), access, false));
        completeFirstPage();
      }
    }

    if (count) continue;
    std::exception_ptr countError;
    try {
      auto counting = service_.countItems();
      count = co_await std::move(counting);
    } catch (...) {
      countError = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (generation != generation_) co_return;
    if (countError) {
      logIndex(QStringLiteral("falha ao contar a biblioteca: ") + errorText(countError));
      if (progressive) {
        publish(state_.copyWith(std::nullopt, access, true));
        completeFirstPage();
      }
      co_return;
    }
    if (!pending && next < *count) pending.emplace(read(next, cursor));
  }

  if (!progressive && pageFailed) {
    logIndex(QStringLiteral("a releitura teve falha; fica o índice de antes"));
    co_return;
  }
  // The lookups of a million items, and the comparison with the state it replaces, are
  // made on a pool thread.
  const qint64 drops = drops_;
  auto finishing =
      core::runIn(QThreadPool::globalInstance(),
                  [items = std::move(items), hidden = hiddenKeys(generation), access,
                   before = progressive ? std::nullopt : std::optional<LibraryIndexState>(state_)] {
                    return finish(items, hidden, access, before);
                  });
  Finished done = co_await std::move(finishing);
  if (alive.expired()) co_return;
  if (generation != generation_) co_return;
  if (drops != drops_) {
    // Items dropped while the list was finished stay out of it.
    done.shown = done.shown.copyWith(done.all.items().without(hiddenKeys(generation)));
    done.changed = true;
  }
  for (auto it = droppedKeys_.begin(); it != droppedKeys_.end();) {
    it = it.value() < generation ? droppedKeys_.erase(it) : std::next(it);
  }
  if (progressive || done.changed) publish(std::move(done.shown));
  completeFirstPage();
  if (pageFailed || access != MediaAccess::authorized) co_return;

  std::exception_ptr cleanupError;
  try {
    auto cleaning = cleanup_.call(std::move(done.all), access);
    co_await std::move(cleaning);
  } catch (...) {
    cleanupError = std::current_exception();
  }
  if (cleanupError) {
    logIndex(QStringLiteral("falha na limpeza das tabelas: ") + errorText(cleanupError));
  }
}

QCoro::Task<> LibraryIndex::refreshNewest() {
  if (!isMediaAccessGranted(state_.access())) co_return;
  const std::weak_ptr<int> alive = alive_;
  const qint64 generation = generation_;
  const qint64 published = published_;
  const LibraryIndexState noted = state_;
  const ItemsByKey known = noted.byKey();

  std::vector<MediaEntry> collected;
  std::optional<LibraryPageCursor> cursor;
  bool metKnown = false;
  for (int start = 0; start < kNewestLimit && !metKnown; start += kNewestPageSize) {
    auto reading = service_.queryPage(start, start + kNewestPageSize, cursor);
    LibraryService::Page page = co_await std::move(reading);
    if (alive.expired()) co_return;
    for (MediaEntry& item : page.items) {
      const QString key = item.key();
      if (known.contains(key)) {
        metKnown = true;
        break;
      }
      if (!droppedKeys_.contains(key)) collected.push_back(std::move(item));
    }
    if (int(page.items.size()) < kNewestPageSize) break;
    cursor = page.last;
  }
  if (collected.empty() || generation != generation_ || published != published_) co_return;
  QSet<QString> keys;
  for (const MediaEntry& item : collected) keys.insert(item.key());
  sortNewestFirst(collected);
  publish(noted.copyWith(mergeIndexItems(noted.items().without(keys), std::move(collected))));
}

void LibraryIndex::onChange() {
  debounce_ = timers_.singleShot(kReloadDebounceMs, [this] { onDebounce(); });
}

void LibraryIndex::onDebounce() {
  if (refreshRunning_) {
    rerun_ = true;
    return;
  }
  refreshRunning_ = true;
  auto refreshing = refreshLoop();  // runs on by itself; clears refreshRunning_ when it ends
}

QCoro::Task<> LibraryIndex::refreshLoop() {
  const std::weak_ptr<int> alive = alive_;
  do {
    rerun_ = false;
    std::exception_ptr error;
    try {
      auto waiting = ready();
      co_await std::move(waiting);
      if (alive.expired()) co_return;
      if (isMediaAccessGranted(state_.access())) {
        auto newest = refreshNewest();
        co_await std::move(newest);
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (error) logIndex(QStringLiteral("falha na releitura: ") + errorText(error));
    error = nullptr;
    try {
      if (isMediaAccessGranted(state_.access())) {
        auto reading = reload(state_.access(), false);
        co_await std::move(reading);
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (error) logIndex(QStringLiteral("falha na releitura: ") + errorText(error));
  } while (rerun_);
  refreshRunning_ = false;
}

void LibraryIndex::onItemChanges(const ScanBatch& batch) {
  if (batch.isEmpty()) return;
  batches_.push_back(batch);
  // Before the first load, the load reads everything; during a reload, its end starts this.
  if (updating_ || reloads_ > 0 || !state_.loaded()) return;
  updating_ = true;
  auto updating = updateLoop();  // runs on by itself; clears updating_ when it ends
}

QCoro::Task<> LibraryIndex::updateLoop() {
  QThreadPool* pool = QThreadPool::globalInstance();
  const std::weak_ptr<int> alive = alive_;
  while (!batches_.empty() && reloads_ == 0) {
    const qint64 generation = generation_;
    // The ids of a hundred thousand rows are gathered, and later let go of, on the pool.
    auto gathering = core::runIn(pool, [batches = std::exchange(batches_, {})]() mutable {
      QStringList ids;
      for (const ScanBatch& batch : batches) ids += batch.allIds();
      batches.clear();
      return ids;
    });
    QStringList ids = co_await std::move(gathering);
    if (alive.expired()) co_return;
    std::vector<MediaEntry> rows;
    std::exception_ptr error;
    try {
      auto reading = service_.queryItems(ids);
      rows = co_await std::move(reading);
    } catch (...) {
      error = std::current_exception();
    }
    if (alive.expired()) co_return;
    if (error) {
      // What the batches named is read with everything else.
      logIndex(QStringLiteral("falha ao ler as mudanças: ") + errorText(error));
      releaseLater(std::move(ids));
      onChange();
      break;
    }
    const qint64 published = published_;
    LibraryIndexState base = state_;
    std::shared_ptr<PendingKeyTable> rebuilt = std::exchange(pendingKeyTable_, nullptr);
    auto following = core::runIn(pool, [base, ids = std::move(ids), rows = std::move(rows),
                                        hidden = hiddenKeys(generation), rebuilt]() mutable {
      return LibraryIndexFollow::follow(base, std::move(ids), std::move(rows), hidden,
                                        rebuilt.get());
    });
    FollowedState followed = co_await std::move(following);
    if (alive.expired()) co_return;
    if (rebuilt) releaseLater(std::move(rebuilt));
    if (generation != generation_ || published != published_) {
      // Something else published meanwhile: read these ids again onto that.
      ScanBatch again;
      again.changedIds = std::move(followed.ids);
      batches_.push_back(std::move(again));
      releaseLater(std::move(followed));
      continue;
    }
    if (followed.next) {
      publish(std::move(*followed.next), true);
      if (rebuildingKeys_) {
        changedSinceKeyTable_.push_back(followed.ids);
      } else if (pendingKeyTable_) {
        pendingKeyTable_->changedSince.push_back(followed.ids);
      } else if (followed.keyChanges >
                 std::max(kKeyTableRebuildFloor, state_.items().size() / kKeyTableRebuildShare)) {
        auto rebuilding = rebuildKeyTable();  // runs on by itself
      }
    }
    releaseLater(std::move(followed));
    releaseLater(std::move(base));
  }
  updating_ = false;
}

QCoro::Task<> LibraryIndex::rebuildKeyTable() {
  const std::weak_ptr<int> alive = alive_;
  rebuildingKeys_ = true;
  const qint64 epoch = keyTableEpoch_;
  releaseLater(std::exchange(changedSinceKeyTable_, {}));
  auto building = core::runIn(QThreadPool::globalInstance(),
                              [items = state_.items()] { return KeyPositions::of(items); });
  KeyPositions table = co_await std::move(building);
  if (alive.expired()) co_return;
  rebuildingKeys_ = false;
  if (epoch != keyTableEpoch_) {
    // The list was replaced otherwise (a reload, a drop): that state has a table of its own.
    releaseLater(std::move(table));
    releaseLater(std::exchange(changedSinceKeyTable_, {}));
    co_return;
  }
  pendingKeyTable_ = std::make_shared<PendingKeyTable>(
      PendingKeyTable{std::move(table), std::exchange(changedSinceKeyTable_, {})});
}

QSet<QString> LibraryIndex::hiddenKeys(qint64 generation) const {
  QSet<QString> hidden;
  for (auto it = droppedKeys_.cbegin(); it != droppedKeys_.cend(); ++it) {
    if (it.value() >= generation) hidden.insert(it.key());
  }
  return hidden;
}

IndexItemList LibraryIndex::filterDropped(const IndexItemList& items, qint64 generation) const {
  if (droppedKeys_.isEmpty()) return items;
  return items.without(hiddenKeys(generation));
}

void LibraryIndex::dropItems(const QStringList& keys) {
  if (keys.isEmpty()) return;
  ++drops_;
  std::vector<std::size_t> gone;
  const PositionsByKey positions = state_.indexByKey();
  for (const QString& key : keys) {
    droppedKeys_.insert(key, generation_);
    if (const qsizetype at = positions.value(key); at >= 0) gone.push_back(std::size_t(at));
  }
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  publish(state_.copyWith(state_.items().withoutPositions(gone)));
  prepareLater(state_);
}

void LibraryIndex::restoreItems(std::vector<MediaEntry> items) {
  const ItemsByKey present = state_.byKey();
  std::vector<MediaEntry> added;
  QSet<QString> keys;
  for (MediaEntry& item : items) {
    const QString key = item.key();
    if (present.contains(key) || keys.contains(key)) continue;
    keys.insert(key);
    added.push_back(std::move(item));
  }
  if (added.empty()) return;
  sortNewestFirst(added);
  for (const QString& key : keys) droppedKeys_.remove(key);
  publish(state_.copyWith(mergeIndexItems(state_.items(), std::move(added))));
  prepareLater(state_);
}

void LibraryIndex::publish(LibraryIndexState next, bool followed) {
  if (!followed) {
    // A table built for an earlier list does not know this change.
    ++keyTableEpoch_;
    if (pendingKeyTable_) releaseLater(std::exchange(pendingKeyTable_, nullptr));
    if (!changedSinceKeyTable_.empty()) releaseLater(std::exchange(changedSinceKeyTable_, {}));
  }
  LibraryIndexState before = std::exchange(state_, std::move(next));
  ++published_;
  // A listener may publish again (a drop on seeing a page): the others still get this one.
  const LibraryIndexState sent = state_;
  states_.publish(sent);
  releaseLater(std::move(before));
}

void LibraryIndex::prepareLater(const LibraryIndexState& state) {
  QThreadPool::globalInstance()->start([state] { state.prepareLookups(); });
}

void LibraryIndex::completeFirstPage() {
  firstPage_->complete();
}

}  // namespace vellora::library
