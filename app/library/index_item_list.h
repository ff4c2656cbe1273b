#pragma once

#include "app/library/media_entry.h"

#include <QSet>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::library {

// An immutable list of items, newest first, made of shared runs of items. A copy shares the
// whole list (no work per run, so the UI thread may copy a list of a million items), and a
// merge or a removal shares every run it does not touch with the list it came from, so that
// a load of a million items can publish a new list after every page without copying what
// came before. A run that a change rewrites is cut into runs of at most kRunLimit items, so
// that the next change scattered over the list copies little. Values with ==; any thread may
// read a list, none may change it.
class IndexItemList {
  using Run = std::shared_ptr<const std::vector<MediaEntry>>;

 public:
  static constexpr std::size_t kRunLimit = 256;

  IndexItemList() = default;
  explicit IndexItemList(std::vector<MediaEntry> items);

  std::size_t size() const { return body_ ? body_->ends.back() : 0; }
  bool empty() const { return size() == 0; }
  const MediaEntry& operator[](std::size_t index) const;
  const MediaEntry& front() const { return (*this)[0]; }
  const MediaEntry& back() const { return (*this)[size() - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MediaEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const MediaEntry*;
    using reference = const MediaEntry&;

    const_iterator() = default;
    const_iterator(const IndexItemList* list, std::size_t run, std::size_t at)
        : list_(list), run_(run), at_(at) {}
    reference operator*() const { return (*list_->body_->runs[run_])[at_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return run_ == other.run_ && at_ == other.at_;
    }

   private:
    const IndexItemList* list_ = nullptr;
    std::size_t run_ = 0;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, body_ ? body_->runs.size() : 0, 0}; }

  // Calls `visit` with every item, from the last to the first, run by run.
  template <typename Visit>
  void forEachReversed(const Visit& visit) const {
    if (!body_) return;
    for (auto run = body_->runs.rbegin(); run != body_->runs.rend(); ++run) {
      for (auto item = (*run)->rbegin(); item != (*run)->rend(); ++item) visit(*item);
    }
  }

  std::vector<MediaEntry> toVector() const;
  QStringList keys() const;

  // The list without the items whose key is in `keys` (the same list when none is).
  IndexItemList without(const QSet<QString>& keys) const;
  // The list without the items at `positions` (ascending, each below size()).
  IndexItemList withoutPositions(const std::vector<std::size_t>& positions) const;
  // The items for which `keep` holds, in one pass: a run kept whole is shared, the items kept
  // from the others are gathered into new runs.
  template <typename Keep>
  IndexItemList filtered(const Keep& keep) const {
    return filteredBy(&keep, [](const void* k, const MediaEntry& item) {
      return (*static_cast<const Keep*>(k))(item);
    });
  }
  // The list with each item for which `change` answers a replacement replaced by it, asked in
  // list order: a run without a replacement is shared, the others are rewritten. The same list
  // when nothing is replaced. `change`: std::optional<MediaEntry>(const MediaEntry&).
  template <typename Change>
  IndexItemList mapped(const Change& change) const {
    return mappedBy(&change, [](const void* c, const MediaEntry& item) {
      return (*static_cast<const Change*>(c))(item);
    });
  }
  // The list with `items` (newest first, keys not in the list) merged in; see
  // mergeIndexItems.
  IndexItemList merged(std::vector<MediaEntry> items) const;

  // The position where `item` goes: after every item that it does not come before (the
  // number of items that sort before it or equal to it).
  std::size_t insertionPoint(const MediaEntry& item) const;

  // Whether this list begins with every run of `prefix`, shared: the same list, or one that
  // a load extended page by page. Told from the runs, without comparing items.
  bool startsWith(const IndexItemList& prefix) const;

  bool operator==(const IndexItemList& other) const;

 private:
  struct Body {
    std::vector<Run> runs;          // never empty runs
    std::vector<std::size_t> ends;  // ends[i]: items in runs[0..i]
  };
  class Builder;

  IndexItemList filteredBy(const void* keep, bool (*test)(const void*, const MediaEntry&)) const;
  IndexItemList mappedBy(const void* change,
                         std::optional<MediaEntry> (*apply)(const void*, const MediaEntry&)) const;

  std::shared_ptr<const Body> body_;  // none when empty
};

// The two lists, both newest first, as one: at each step the new item goes first when its
// taken time is later, or equal with a greater key (compareNumberAware); otherwise the
// existing one. Equal keys are not removed: callers pass lists without common keys.
IndexItemList mergeIndexItems(const IndexItemList& existing, std::vector<MediaEntry> added);

// Sorts items newest first (MediaEntry::compareNewestFirst), keeping equal ones in order.
void sortNewestFirst(std::vector<MediaEntry>& items);

}  // namespace vellora::library
