#include "app/library/library_index.h"

#include "app/core/async_gate.h"
#include "app/core/log.h"
#include "app/core/worker.h"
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

const ItemKeyIndex& LibraryIndexState::keyIndex() const {
  std::call_once(lookups_->keysOnce, [this] { lookups_->keys = ItemKeyIndex(items_); });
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
  std::exception_ptr error;
  try {
    auto loading = load();
    co_await std::move(loading);
  } catch (...) {
    error = std::current_exception();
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
    ~Running() {
      // Batches that came during the read are read again now: the pages may predate them.
      if (--index->reloads_ == 0 && !index->batches_.empty() && !index->updating_) {
        index->updating_ = true;
        auto updating = index->updateLoop();
      }
    }
  } running{this};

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
  do {
    rerun_ = false;
    std::exception_ptr error;
    try {
      auto waiting = ready();
      co_await std::move(waiting);
      if (isMediaAccessGranted(state_.access())) {
        auto newest = refreshNewest();
        co_await std::move(newest);
      }
    } catch (...) {
      error = std::current_exception();
    }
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

namespace {

// The list with the items of `ids` read again: each id's item (if listed) out, its row's
// item (if it has one and is not hidden) in. None when nothing would change.
std::optional<LibraryIndexState> updated(const LibraryIndexState& base, const QStringList& ids,
                                         std::vector<MediaEntry> rows,
                                         const QSet<QString>& hidden) {
  const PositionsByKey positions = base.indexByKey();
  std::erase_if(rows, [&](const MediaEntry& item) { return hidden.contains(item.key()); });
  std::vector<std::size_t> gone;
  for (const QString& id : ids) {
    const qsizetype at = positions.value(id);
    if (at >= 0) gone.push_back(std::size_t(at));
  }
  // An id named twice is listed once.
  std::erase_if(rows, [seen = QSet<QString>()](const MediaEntry& item) mutable {
    const QString key = item.key();
    if (seen.contains(key)) return true;
    seen.insert(key);
    return false;
  });
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // Nothing to do when every row read reads as its listed item already.
  if (gone.size() == rows.size() &&
      std::all_of(rows.begin(), rows.end(), [&](const MediaEntry& item) {
        const qsizetype at = positions.value(item.key());
        return at >= 0 && base.items()[std::size_t(at)] == item;
      })) {
    return std::nullopt;
  }
  LibraryIndexState next =
      base.copyWith(base.items().withoutPositions(gone).merged(std::move(rows)));
  next.prepareLookups();
  return next;
}

}  // namespace

QCoro::Task<> LibraryIndex::updateLoop() {
  while (!batches_.empty() && reloads_ == 0) {
    const qint64 generation = generation_;
    QStringList ids;
    for (const ScanBatch& batch : std::exchange(batches_, {})) ids += batch.allIds();
    std::vector<MediaEntry> rows;
    std::exception_ptr error;
    try {
      auto reading = service_.queryItems(ids);
      rows = co_await std::move(reading);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      // What the batches named is read with everything else.
      logIndex(QStringLiteral("falha ao ler as mudanças: ") + errorText(error));
      onChange();
      break;
    }
    const qint64 published = published_;
    LibraryIndexState base = state_;
    auto updating =
        core::runIn(QThreadPool::globalInstance(),
                    [base, ids, rows = std::move(rows), hidden = hiddenKeys(generation)]() mutable {
                      return updated(base, ids, std::move(rows), hidden);
                    });
    std::optional<LibraryIndexState> next = co_await std::move(updating);
    if (generation != generation_ || published != published_) {
      // Something else published meanwhile: read these ids again onto that.
      ScanBatch again;
      again.changedIds = std::move(ids);
      batches_.push_back(std::move(again));
      if (next) releaseLater(std::move(*next));
      continue;
    }
    if (next) publish(std::move(*next));
    releaseLater(std::move(base));
  }
  updating_ = false;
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
  LibraryIndexState before = state_;
  publish(state_.copyWith(state_.items().withoutPositions(gone)));
  prepareLater(state_);
  releaseLater(std::move(before));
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
  LibraryIndexState before = state_;
  publish(state_.copyWith(mergeIndexItems(state_.items(), std::move(added))));
  prepareLater(state_);
  releaseLater(std::move(before));
}

void LibraryIndex::publish(LibraryIndexState next) {
  state_ = std::move(next);
  ++published_;
  // A listener may publish again (a drop on seeing a page): the others still get this one.
  const LibraryIndexState sent = state_;
  states_.publish(sent);
}

void LibraryIndex::prepareLater(const LibraryIndexState& state) {
  QThreadPool::globalInstance()->start([state] { state.prepareLookups(); });
}

void LibraryIndex::releaseLater(LibraryIndexState old) {
  QThreadPool::globalInstance()->start(
      [old = std::move(old)]() mutable { old = LibraryIndexState(); });
}

void LibraryIndex::completeFirstPage() {
  firstPage_->complete();
}

}  // namespace vellora::library
