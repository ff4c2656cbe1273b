/*
 * Builds and reads immutable item lists held as shared runs plus a table of running totals.
 * Lookups binary-search for the right run first and then look inside it. Changes walk the runs in
 * order and hand each to a Builder, either shared untouched or rewritten as new runs, and finish()
 * freezes the outcome as a new body, so the source list stays as it was. Removing, filtering and
 * mapping return the source list itself when nothing changes, which lets later comparisons succeed
 * on the body pointer alone.
 */
#include "app/library/index_item_list.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace vellora::library {

// Makes the body of a new list, run by run.
class IndexItemList::Builder {
 public:
  // A run shared as it is.
  void share(const Run& run) {
    // Empty runs are dropped here and in the other adders: back() of a run and the iterator both
    // rely on each run holding an item.
    if (!run->empty()) add(run);
  }
  // Items of a rewritten run, cut into runs of at most kRunLimit.
  void put(std::vector<MediaEntry> items) {
    if (items.size() <= kRunLimit) {
      if (!items.empty()) add(std::make_shared<const std::vector<MediaEntry>>(std::move(items)));
      return;
    }
    // For example, 600 items become runs of 256, 256 and 88.
    for (std::size_t start = 0; start < items.size(); start += kRunLimit) {
      const std::size_t end = std::min(items.size(), start + kRunLimit);
      add(std::make_shared<const std::vector<MediaEntry>>(
          std::make_move_iterator(items.begin() + long(start)),
          std::make_move_iterator(items.begin() + long(end))));
    }
  }
  // A run kept whole (a page of a load: never rewritten yet).
  void keepWhole(std::vector<MediaEntry> items) {
    if (!items.empty()) add(std::make_shared<const std::vector<MediaEntry>>(std::move(items)));
  }
  IndexItemList finish() {
    IndexItemList out;
    // With no runs the body stays null, because size() reads ends.back() of any body it finds.
    if (!body_.runs.empty()) out.body_ = std::make_shared<const Body>(std::move(body_));
    return out;
  }

 private:
  void add(Run run) {
    // The total is taken before the run is moved away. Runs of 3 and 2 items give ends of 3 and 5.
    const std::size_t end = (body_.ends.empty() ? 0 : body_.ends.back()) + run->size();
    body_.runs.push_back(std::move(run));
    body_.ends.push_back(end);
  }
  Body body_;
};

IndexItemList::IndexItemList(std::vector<MediaEntry> items) {
  Builder builder;
  builder.keepWhole(std::move(items));
  *this = builder.finish();
}

// The list must not be empty and `index` must be below size(); neither is checked.
const MediaEntry& IndexItemList::operator[](std::size_t index) const {
  const std::vector<std::size_t>& ends = body_->ends;
  // Finds the first run whose end lies beyond `index`. With ends 3 and 5, index 3 skips the first
  // run and lands on offset 0 of the second.
  const auto it = std::upper_bound(ends.begin(), ends.end(), index);
  const std::size_t run = std::size_t(it - ends.begin());
  const std::size_t start = run == 0 ? 0 : ends[run - 1];
  return (*body_->runs[run])[index - start];
}

IndexItemList::const_iterator& IndexItemList::const_iterator::operator++() {
  // Stepping off the last run leaves the run count and offset 0, which is exactly what end()
  // holds.
  if (++at_ == list_->body_->runs[run_]->size()) {
    ++run_;
    at_ = 0;
  }
  return *this;
}

std::vector<MediaEntry> IndexItemList::toVector() const {
  std::vector<MediaEntry> out;
  if (!body_) return out;
  out.reserve(size());
  for (const Run& run : body_->runs) out.insert(out.end(), run->begin(), run->end());
  return out;
}

QStringList IndexItemList::keys() const {
  QStringList out;
  out.reserve(qsizetype(size()));
  for (const MediaEntry& item : *this) out << item.key();
  return out;
}

IndexItemList IndexItemList::without(const QSet<QString>& keys) const {
  if (keys.isEmpty() || empty()) return *this;
  // The keys by hash, so that each item is checked without making its key's text.
  std::unordered_multimap<std::size_t, ItemKey> wanted;
  for (const QString& key : keys) {
    ItemKey k = ItemKey::of(key);
    wanted.emplace(k.hash, std::move(k));
  }
  const auto isWanted = [&](const MediaEntry& item) {
    // Different keys may share a hash, so a hash match only selects candidates and hasKey()
    // decides.
    const auto [first, last] = wanted.equal_range(item.keyHash());
    return std::any_of(first, last, [&](const auto& entry) { return item.hasKey(entry.second); });
  };
  // Filled in list order, hence ascending as withoutPositions() needs.
  std::vector<std::size_t> positions;
  std::size_t i = 0;
  for (const MediaEntry& item : *this) {
    if (isWanted(item)) positions.push_back(i);
    ++i;
  }
  return withoutPositions(positions);
}

// `keep` is the caller's predicate with its type erased; `test` casts it back. It is used only
// during this call.
IndexItemList IndexItemList::filteredBy(const void* keep,
                                        bool (*test)(const void*, const MediaEntry&)) const {
  if (!body_) return {};
  Builder out;
  // Kept items of partly kept runs wait here, so a sparse result makes few runs.
  std::vector<MediaEntry> gathered;
  std::vector<std::uint32_t> keptAt;
  bool changed = false;
  for (const Run& run : body_->runs) {
    keptAt.clear();
    for (std::size_t i = 0; i < run->size(); ++i) {
      if (test(keep, (*run)[i])) keptAt.push_back(std::uint32_t(i));
    }
    if (keptAt.size() == run->size()) {
      // Items gathered from earlier runs must go out before this run is shared, or the list would
      // lose its order.
      if (!gathered.empty()) out.put(std::exchange(gathered, {}));
      out.share(run);
      continue;
    }
    changed = true;
    gathered.reserve(gathered.size() + keptAt.size());
    for (const std::uint32_t i : keptAt) gathered.push_back((*run)[i]);
    if (gathered.size() >= kRunLimit) out.put(std::exchange(gathered, {}));
  }
  if (!changed) return *this;
  out.put(std::move(gathered));
  return out.finish();
}

// A replacement takes the position of the item it replaces and nothing is sorted again, so
// `change` must keep the newest-first order that the binary searches rely on.
IndexItemList IndexItemList::mappedBy(const void* change,
                                      std::optional<MediaEntry> (*apply)(const void*,
                                                                         const MediaEntry&)) const {
  if (!body_) return {};
  Builder out;
  bool changed = false;
  // A rewritten run goes out in pieces of kRunLimit as they fill (the cut put() would make),
  // so that rewriting a long run never holds a second copy of it.
  std::vector<MediaEntry> piece;
  const auto keep = [&](MediaEntry item) {
    if (piece.empty()) piece.reserve(kRunLimit);
    piece.push_back(std::move(item));
    if (piece.size() == kRunLimit) out.put(std::exchange(piece, {}));
  };
  for (const Run& run : body_->runs) {
    bool rewriting = false;
    for (std::size_t i = 0; i < run->size(); ++i) {
      std::optional<MediaEntry> replacement = apply(change, (*run)[i]);
      if (replacement) {
        // Nothing is copied until the first replacement turns up; then the items passed over so
        // far are caught up. A first replacement at index 3 copies items 0 to 2 before it.
        if (!rewriting) {
          rewriting = true;
          for (std::size_t j = 0; j < i; ++j) keep((*run)[j]);
        }
        keep(std::move(*replacement));
      } else if (rewriting) {
        keep((*run)[i]);
      }
    }
    if (rewriting) {
      changed = true;
      // The remainder goes out before the next run, which may be shared and must follow it. A
      // rewritten run of 300 leaves as 256 and 44.
      out.put(std::exchange(piece, {}));
    } else {
      out.share(run);
    }
  }
  if (!changed) return *this;
  return out.finish();
}

IndexItemList IndexItemList::withoutPositions(const std::vector<std::size_t>& positions) const {
  if (positions.empty()) return *this;
  Builder out;
  const std::vector<Run>& runs = body_->runs;
  const std::vector<std::size_t>& ends = body_->ends;
  // Moves forward only, across all runs, so positions must be strictly ascending: a repeated one
  // would hold it back and later removals would be missed.
  auto next = positions.begin();
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t start = r == 0 ? 0 : ends[r - 1];
    const std::size_t end = ends[r];
    if (next == positions.end() || *next >= end) {
      out.share(runs[r]);
      continue;
    }
    std::vector<MediaEntry> kept;
    kept.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      if (next != positions.end() && *next == i) {
        ++next;
        continue;
      }
      kept.push_back((*runs[r])[i - start]);
    }
    // A run that lost all its items arrives empty here and put() drops it.
    out.put(std::move(kept));
  }
  return out.finish();
}

std::size_t IndexItemList::insertionPoint(const MediaEntry& item) const {
  if (!body_) return 0;
  // The list is newest first, so the items that `item` comes before form a suffix.
  const auto comesBefore = [&](const MediaEntry& existing) {
    return MediaEntry::compareNewestFirst(item, existing) < 0;
  };
  const std::vector<Run>& runs = body_->runs;
  // Only the last item of each run is compared: the first run whose last item sorts after `item`
  // holds the insertion point. With times 9, 7 in one run and 5, 3 in the next, time 6 passes the
  // first run and gets position 2.
  const auto run = std::partition_point(runs.begin(), runs.end(),
                                        [&](const Run& r) { return !comesBefore(r->back()); });
  if (run == runs.end()) return size();
  const std::size_t index = std::size_t(run - runs.begin());
  const std::size_t start = index == 0 ? 0 : body_->ends[index - 1];
  const auto at = std::partition_point((*run)->begin(), (*run)->end(),
                                       [&](const MediaEntry& e) { return !comesBefore(e); });
  return start + std::size_t(at - (*run)->begin());
}

IndexItemList IndexItemList::merged(std::vector<MediaEntry> items) const {
  if (items.empty()) return *this;
  if (empty()) return IndexItemList(std::move(items));
  // The new items that go after every existing one are a suffix; usually all of them.
  const MediaEntry& last = back();
  // This search needs `items` sorted newest first, and the points found below then never decrease.
  const auto tail = std::partition_point(items.begin(), items.end(), [&](const MediaEntry& item) {
    return MediaEntry::compareNewestFirst(item, last) < 0;
  });
  std::vector<std::size_t> points;
  points.reserve(items.size());
  for (auto it = items.begin(); it != tail; ++it) points.push_back(insertionPoint(*it));
  // The suffix gets size() as its point without a search each.
  points.resize(items.size(), size());

  Builder out;
  const std::vector<Run>& runs = body_->runs;
  const std::vector<std::size_t>& ends = body_->ends;
  std::size_t next = 0;  // the first new item not placed yet
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t start = r == 0 ? 0 : ends[r - 1];
    const std::size_t end = ends[r];
    // A point equal to `end` belongs in front of the next run, so this run can still be shared.
    // Merging times 6 and 1 into runs 9, 7 and 5, 3 gives points 2 and 4: the first run is shared,
    // the second becomes 6, 5, 3, and 1 is left over for a run of its own.
    if (next == items.size() || points[next] >= end) {
      out.share(runs[r]);
      continue;
    }
    std::vector<MediaEntry> run;
    run.reserve(runs[r]->size() + items.size() - next);
    for (std::size_t i = start; i < end; ++i) {
      while (next < items.size() && points[next] == i) run.push_back(std::move(items[next++]));
      run.push_back((*runs[r])[i - start]);
    }
    out.put(std::move(run));
  }
  if (next < items.size()) {
    // What goes after everything becomes a run of its own: a page of a load is not copied.
    items.erase(items.begin(), items.begin() + long(next));
    out.keepWhole(std::move(items));
  }
  return out.finish();
}

bool IndexItemList::startsWith(const IndexItemList& prefix) const {
  if (!prefix.body_ || body_ == prefix.body_) return true;
  if (!body_) return false;
  const std::vector<Run>& runs = body_->runs;
  const std::vector<Run>& first = prefix.body_->runs;
  // Compares run pointers, so equal items held in separately built runs do not count as a prefix.
  return first.size() <= runs.size() && std::equal(first.begin(), first.end(), runs.begin());
}

bool IndexItemList::operator==(const IndexItemList& other) const {
  if (size() != other.size()) return false;
  if (body_ == other.body_ || (body_ && other.body_ && body_->runs == other.body_->runs)) {
    return true;
  }
  // Equal lists may be cut into runs differently, so the last resort compares item by item across
  // the boundaries.
  return std::equal(begin(), end(), other.begin());
}

IndexItemList mergeIndexItems(const IndexItemList& existing, std::vector<MediaEntry> added) {
  return existing.merged(std::move(added));
}

void sortNewestFirst(std::vector<MediaEntry>& items) {
  const auto before = [](const MediaEntry& a, const MediaEntry& b) {
    return MediaEntry::compareNewestFirst(a, b) < 0;
  };
  // Input already in order costs one linear pass and is left untouched.
  if (std::is_sorted(items.begin(), items.end(), before)) return;
  std::stable_sort(items.begin(), items.end(), before);
}

}  // namespace vellora::library
