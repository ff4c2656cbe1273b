#include "app/library/index_item_list.h"

#include <algorithm>
#include <unordered_map>

namespace vellora::library {

IndexItemList::IndexItemList(std::vector<MediaEntry> items) {
  if (!items.empty()) append(std::make_shared<const std::vector<MediaEntry>>(std::move(items)));
}

void IndexItemList::append(Run run) {
  if (run->empty()) return;
  const std::size_t end = size() + run->size();
  runs_.push_back(std::move(run));
  ends_.push_back(end);
}

const MediaEntry& IndexItemList::operator[](std::size_t index) const {
  const auto it = std::upper_bound(ends_.begin(), ends_.end(), index);
  const std::size_t run = std::size_t(it - ends_.begin());
  const std::size_t start = run == 0 ? 0 : ends_[run - 1];
  return (*runs_[run])[index - start];
}

IndexItemList::const_iterator& IndexItemList::const_iterator::operator++() {
  if (++at_ == list_->runs_[run_]->size()) {
    ++run_;
    at_ = 0;
  }
  return *this;
}

std::vector<MediaEntry> IndexItemList::toVector() const {
  std::vector<MediaEntry> out;
  out.reserve(size());
  for (const Run& run : runs_) out.insert(out.end(), run->begin(), run->end());
  return out;
}

QStringList IndexItemList::keys() const {
  QStringList out;
  out.reserve(qsizetype(size()));
  for (const Run& run : runs_) {
    for (const MediaEntry& item : *run) out << item.key();
  }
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
    const auto [first, last] = wanted.equal_range(item.keyHash());
    return std::any_of(first, last, [&](const auto& entry) { return item.hasKey(entry.second); });
  };
  std::vector<std::size_t> positions;
  std::size_t i = 0;
  for (const MediaEntry& item : *this) {
    if (isWanted(item)) positions.push_back(i);
    ++i;
  }
  return withoutPositions(positions);
}

IndexItemList IndexItemList::withoutPositions(const std::vector<std::size_t>& positions) const {
  if (positions.empty()) return *this;
  IndexItemList out;
  auto next = positions.begin();
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const std::size_t start = r == 0 ? 0 : ends_[r - 1];
    const std::size_t end = ends_[r];
    if (next == positions.end() || *next >= end) {
      out.append(runs_[r]);
      continue;
    }
    std::vector<MediaEntry> kept;
    kept.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      if (next != positions.end() && *next == i) {
        ++next;
        continue;
      }
      kept.push_back((*runs_[r])[i - start]);
    }
    out.append(std::make_shared<const std::vector<MediaEntry>>(std::move(kept)));
  }
  return out;
}

std::size_t IndexItemList::insertionPoint(const MediaEntry& item) const {
  // The list is newest first, so the items that `item` comes before form a suffix.
  const auto comesBefore = [&](const MediaEntry& existing) {
    return MediaEntry::compareNewestFirst(item, existing) < 0;
  };
  const auto run = std::partition_point(runs_.begin(), runs_.end(),
                                        [&](const Run& r) { return !comesBefore(r->back()); });
  if (run == runs_.end()) return size();
  const std::size_t index = std::size_t(run - runs_.begin());
  const std::size_t start = index == 0 ? 0 : ends_[index - 1];
  const auto at = std::partition_point((*run)->begin(), (*run)->end(),
                                       [&](const MediaEntry& e) { return !comesBefore(e); });
  return start + std::size_t(at - (*run)->begin());
}

IndexItemList IndexItemList::merged(std::vector<MediaEntry> items) const {
  if (items.empty()) return *this;
  if (empty()) return IndexItemList(std::move(items));
  // The new items that go after every existing one are a suffix; usually all of them.
  const MediaEntry& last = back();
  const auto tail = std::partition_point(items.begin(), items.end(), [&](const MediaEntry& item) {
    return MediaEntry::compareNewestFirst(item, last) < 0;
  });
  std::vector<std::size_t> points;
  points.reserve(items.size());
  for (auto it = items.begin(); it != tail; ++it) points.push_back(insertionPoint(*it));
  points.resize(items.size(), size());

  IndexItemList out;
  std::size_t next = 0;  // the first new item not placed yet
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const std::size_t start = r == 0 ? 0 : ends_[r - 1];
    const std::size_t end = ends_[r];
    if (next == items.size() || points[next] >= end) {
      out.append(runs_[r]);
      continue;
    }
    std::vector<MediaEntry> run;
    run.reserve(runs_[r]->size() + items.size() - next);
    for (std::size_t i = start; i < end; ++i) {
      while (next < items.size() && points[next] == i) run.push_back(std::move(items[next++]));
      run.push_back((*runs_[r])[i - start]);
    }
    out.append(std::make_shared<const std::vector<MediaEntry>>(std::move(run)));
  }
  if (next < items.size()) {
    // What goes after everything becomes a run of its own: a page of a load is not copied.
    items.erase(items.begin(), items.begin() + long(next));
    out.append(std::make_shared<const std::vector<MediaEntry>>(std::move(items)));
  }
  return out;
}

bool IndexItemList::operator==(const IndexItemList& other) const {
  if (size() != other.size()) return false;
  if (runs_ == other.runs_) return true;
  return std::equal(begin(), end(), other.begin());
}

IndexItemList mergeIndexItems(const IndexItemList& existing, std::vector<MediaEntry> added) {
  return existing.merged(std::move(added));
}

void sortNewestFirst(std::vector<MediaEntry>& items) {
  const auto before = [](const MediaEntry& a, const MediaEntry& b) {
    return MediaEntry::compareNewestFirst(a, b) < 0;
  };
  if (std::is_sorted(items.begin(), items.end(), before)) return;
  std::stable_sort(items.begin(), items.end(), before);
}

}  // namespace vellora::library
