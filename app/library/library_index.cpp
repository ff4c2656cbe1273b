#include "app/library/library_index.h"

#include "app/core/async_gate.h"
#include "app/core/log.h"
#include "app/library/library_link_cleanup.h"
#include "app/library/library_service.h"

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

const QHash<QString, const MediaEntry*>& LibraryIndexState::byKey() const {
  if (!lookups_->byKey) {
    QHash<QString, const MediaEntry*> map;
    map.reserve(qsizetype(items_.size()));
    for (const MediaEntry& item : items_) map.insert(item.key, &item);
    lookups_->byKey = std::move(map);
  }
  return *lookups_->byKey;
}

const QHash<QString, qsizetype>& LibraryIndexState::indexByKey() const {
  if (!lookups_->indexByKey) {
    QHash<QString, qsizetype> map;
    map.reserve(qsizetype(items_.size()));
    qsizetype i = 0;
    for (const MediaEntry& item : items_) map.insert(item.key, i++);
    lookups_->indexByKey = std::move(map);
  }
  return *lookups_->indexByKey;
}

const QHash<QString, qsizetype>& LibraryIndexState::firstIndexByContentId() const {
  if (!lookups_->firstIndexByContentId) {
    QHash<QString, qsizetype> map;
    qsizetype i = 0;
    for (const MediaEntry& item : items_) {
      if (item.contentId && !map.contains(*item.contentId)) map.insert(*item.contentId, i);
      ++i;
    }
    lookups_->firstIndexByContentId = std::move(map);
  }
  return *lookups_->firstIndexByContentId;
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
    changes_ = service_.changes().listen([this](const bool&) { onChange(); });
  }
  auto reading = reload(access, true);
  co_await std::move(reading);
}

QCoro::Task<> LibraryIndex::reload(MediaAccess access, bool progressive) {
  const qint64 generation = ++generation_;

  IndexItemList items;
  QSet<QString> seen;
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
      // A row that a write moved between two pages is listed once.
      std::vector<MediaEntry> kept = std::move(page.items);
      std::erase_if(kept, [&](const MediaEntry& item) {
        if (seen.contains(item.key)) return true;
        seen.insert(item.key);
        return false;
      });
      // Rows come in capture-second order; items with a zone offset may sort elsewhere.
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
    seen.reserve(*count);
    if (!pending && next < *count) pending.emplace(read(next, cursor));
  }

  if (!progressive && pageFailed) {
    logIndex(QStringLiteral("a releitura teve falha; fica o índice de antes"));
    co_return;
  }
  const IndexItemList shown = filterDropped(items, generation);
  for (auto it = droppedKeys_.begin(); it != droppedKeys_.end();) {
    it = it.value() < generation ? droppedKeys_.erase(it) : std::next(it);
  }
  LibraryIndexState next(shown, access, true);
  if (progressive || !(next == state_)) publish(std::move(next));
  completeFirstPage();
  if (pageFailed || access != MediaAccess::authorized) co_return;

  std::exception_ptr cleanupError;
  try {
    auto cleaning = cleanup_.call(std::move(seen), access);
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
  const auto& known = noted.byKey();

  std::vector<MediaEntry> collected;
  std::optional<LibraryPageCursor> cursor;
  bool metKnown = false;
  for (int start = 0; start < kNewestLimit && !metKnown; start += kNewestPageSize) {
    auto reading = service_.queryPage(start, start + kNewestPageSize, cursor);
    LibraryService::Page page = co_await std::move(reading);
    for (MediaEntry& item : page.items) {
      if (known.contains(item.key)) {
        metKnown = true;
        break;
      }
      if (!droppedKeys_.contains(item.key)) collected.push_back(std::move(item));
    }
    if (int(page.items.size()) < kNewestPageSize) break;
    cursor = page.last;
  }
  if (collected.empty() || generation != generation_ || published != published_) co_return;
  QSet<QString> keys;
  for (const MediaEntry& item : collected) keys.insert(item.key);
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

IndexItemList LibraryIndex::filterDropped(const IndexItemList& items, qint64 generation) const {
  if (droppedKeys_.isEmpty()) return items;
  QSet<QString> hidden;
  for (auto it = droppedKeys_.cbegin(); it != droppedKeys_.cend(); ++it) {
    if (it.value() >= generation) hidden.insert(it.key());
  }
  return items.without(hidden);
}

void LibraryIndex::dropItems(const QStringList& keys) {
  if (keys.isEmpty()) return;
  QSet<QString> gone;
  for (const QString& key : keys) {
    droppedKeys_.insert(key, generation_);
    gone.insert(key);
  }
  publish(state_.copyWith(state_.items().without(gone)));
}

void LibraryIndex::restoreItems(std::vector<MediaEntry> items) {
  const auto& present = state_.byKey();
  std::vector<MediaEntry> added;
  QSet<QString> keys;
  for (MediaEntry& item : items) {
    if (present.contains(item.key) || keys.contains(item.key)) continue;
    keys.insert(item.key);
    added.push_back(std::move(item));
  }
  if (added.empty()) return;
  sortNewestFirst(added);
  for (const QString& key : keys) droppedKeys_.remove(key);
  publish(state_.copyWith(mergeIndexItems(state_.items(), std::move(added))));
}

void LibraryIndex::publish(LibraryIndexState next) {
  state_ = std::move(next);
  ++published_;
  // A listener may publish again (a drop on seeing a page): the others still get this one.
  const LibraryIndexState sent = state_;
  states_.publish(sent);
}

void LibraryIndex::completeFirstPage() {
  firstPage_->complete();
}

}  // namespace vellora::library
