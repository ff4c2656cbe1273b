/*
 * Turns a folder into a live section: each listing value leads to a page-by-page read, whose rows
 * are put in order on a pool thread. One FolderWatch per listener carries the state between the
 * listing callback, pumpFolder and readFolder, and its `pending` and `reading` fields keep the
 * reads one at a time. The section feed joins that list with the hidden and favourite keys and
 * filters it in a further pool pass.
 */
#include "app/views/data/folder_section_source.h"

#include "app/core/worker.h"
#include "app/library/library_service.h"
#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/unified_timeline.h"

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace vellora::views {

using library::IndexItemList;
using library::LibraryIndexState;
using library::MediaEntry;

QCoro::Task<std::vector<MediaEntry>> FolderItemsReader::readPage(QString folderId, int from,
                                                                 int to) const {
  std::optional<QString> afterPath;
  {
    // The lock ends with this block, so the mutex is not held while the query is awaited.
    const QMutexLocker lock(&pageEndsMutex_);
    const auto end = pageEnds_.constFind(folderId);
    // After a page from 0 that gave 1000 items the stored position is 1000, so a read from 1000
    // gets the last path, while one from 500 gets none.
    if (end != pageEnds_.constEnd() && end->position == from) afterPath = end->lastPath;
  }
  auto reading = library_.queryFolderPage(folderId, from, to, std::move(afterPath));
  library::LibraryService::FolderPage page = co_await std::move(reading);
  {
    const QMutexLocker lock(&pageEndsMutex_);
    if (page.lastPath) {
      // Counts the items that came, not the range asked for: 250 items from 1000 store 1250.
      pageEnds_.insert(folderId, {from + int(page.items.size()), *page.lastPath});
    } else {
      pageEnds_.remove(folderId);
    }
  }
  co_return std::move(page.items);
}

namespace {

// Each key once (the first read wins), newest first. Any thread.
IndexItemList folderList(std::vector<MediaEntry> read) {
  struct KeyHash {
    std::size_t operator()(const MediaEntry* e) const { return e->keyHash(); }
  };
  struct SameKey {
    bool operator()(const MediaEntry* a, const MediaEntry* b) const { return a->sameKey(*b); }
  };
  // Points into `read`, which must stay unchanged while the set is in use.
  std::unordered_set<const MediaEntry*, KeyHash, SameKey> seen;
  seen.reserve(read.size());
  std::vector<MediaEntry> items;
  items.reserve(read.size());
  for (const MediaEntry& item : read) {
    if (seen.insert(&item).second) items.push_back(item);
  }
  library::sortNewestFirst(items);
  return IndexItemList(std::move(items));
}

// The state of one listener. The feed's subscription and a running read share it, so it outlives a
// cancel until that read ends.
struct FolderWatch {
  const FolderItemsReader* reader = nullptr;
  QThreadPool* pool = nullptr;
  QString folderId;
  Feed<FolderListing>::Sink sink;
  core::Subscription listing;
  std::optional<bool> pending;  // the loaded flag of a listing value not read for yet
  bool reading = false;
  bool stopped = false;
};

QCoro::Task<> readFolder(std::shared_ptr<FolderWatch> watch);

void pumpFolder(const std::shared_ptr<FolderWatch>& watch) {
  if (watch->stopped || watch->reading || !watch->pending) return;
  // Set before the call, because the coroutine runs at once up to its first suspension and could
  // even finish and clear the flag.
  watch->reading = true;
  auto reading = readFolder(watch);  // runs on by itself; clears `reading` when it ends
}

QCoro::Task<> readFolder(std::shared_ptr<FolderWatch> watch) {
  const bool loaded = *watch->pending;
  // Cleared before the first await, so that a value arriving during the read sets it anew and is
  // seen at the end.
  watch->pending.reset();
  std::optional<FolderListing> out;
  std::exception_ptr error;
  try {
    std::vector<MediaEntry> read;
    for (int from = 0;; from += FolderItemsReader::kPageSize) {
      auto paging =
          watch->reader->readPage(watch->folderId, from, from + FolderItemsReader::kPageSize);
      std::vector<MediaEntry> page = co_await std::move(paging);
      if (watch->stopped) co_return;
      // A full page may not be the last: 2000 items take three reads, of 1000, 1000 and 0.
      const bool last = page.size() < std::size_t(FolderItemsReader::kPageSize);
      std::move(page.begin(), page.end(), std::back_inserter(read));
      if (last) break;
    }
    auto listing = core::runIn(
        watch->pool, [read = std::move(read)]() mutable { return folderList(std::move(read)); });
    // Named, not awaited inside the braces: GCC 12 would destroy the temporary twice.
    IndexItemList items = co_await std::move(listing);
    out.emplace(FolderListing{std::move(items), loaded});
  } catch (...) {
    error = std::current_exception();
  }
  // The result is delivered outside the try block, so an exception from the listener is not taken
  // for a failed read.
  watch->reading = false;
  if (watch->stopped) co_return;
  if (out) {
    watch->sink->value(*out);
  } else {
    watch->sink->error(error);
  }
  // Starts the read for a value that came meanwhile, after a failure too.
  pumpFolder(watch);
}

}  // namespace

Feed<FolderListing> watchFolderItems(const FolderItemsReader& reader, const LocalListing& listing,
                                     QString folderId, QThreadPool* pool) {
  const FolderItemsReader* source = &reader;
  const LocalListing* local = &listing;
  return Feed<FolderListing>(
      [source, local, pool, folderId = std::move(folderId)](Feed<FolderListing>::Sink sink) {
        auto watch = std::make_shared<FolderWatch>();
        watch->reader = source;
        watch->pool = pool;
        watch->folderId = folderId;
        watch->sink = sink;
        // The watch owns the listing subscription, so the callback holds the watch weakly; a
        // shared pointer could keep it alive through itself.
        std::weak_ptr<FolderWatch> weak = watch;
        auto values = watchMediaListing(*local);
        watch->listing = values.listen([weak](const LibraryIndexState& value) {
          auto w = weak.lock();
          if (!w) return;
          // A newer value overwrites a waiting one: false and then true during a read leave one
          // more read, with true.
          w->pending = value.loaded();
          pumpFolder(w);
        });
        return core::Subscription([watch] {
          watch->stopped = true;
          watch->listing.cancel();
        });
      });
}

Feed<SectionContents> FolderSectionSource::watch(QString folderId) const {
  struct Inputs {
    FolderListing folder;
    QSet<QString> hidden;
    QSet<QString> favorites;
  };
  auto inputs = combineLatest(
      [](const FolderListing& items, const QSet<QString>& h, const QSet<QString>& f) {
        return Inputs{items, h, f};
      },
      watchFolderItems(reader_, listing_, std::move(folderId), pool_), hidden_.watchHiddenKeys(),
      favorites_.watchFavoriteKeys());
  // Only the hidden keys narrow the list here: the filter is a default one and the last key set is
  // empty. Favourites travel along as a set.
  return passOnWorker<Inputs, SectionContents>(std::move(inputs), pool_, [](const Inputs& in) {
    return SectionContents{filterItems(in.folder.items, std::nullopt, TimelineFilter{},
                                       ItemKeySet(in.hidden), ItemKeySet{}),
                           in.favorites, in.folder.loaded};
  });
}

}  // namespace vellora::views
