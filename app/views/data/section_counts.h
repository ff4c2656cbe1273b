#pragma once

#include "app/library/library_index.h"
#include "app/library/media_entry.h"
#include "app/views/data/feed.h"

#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace vellora::views {

class FavoriteKeysSource;
class HiddenKeysSource;
class UnifiedTimeline;

// How many items match, and the first of them in timeline order.
struct CountWithFirst {
  qint64 count = 0;
  std::optional<library::MediaEntry> first;
  bool operator==(const CountWithFirst&) const = default;
};

// The sidebar's counts: favourites and videos that are not hidden, and whether the timeline
// value they come from has loaded.
struct SectionCounts {
  CountWithFirst favorites;
  CountWithFirst videos;
  bool loaded = false;
  bool operator==(const SectionCounts&) const = default;
};

// One pass over the timeline value: hidden items count nowhere; a favourite video counts in
// both. Any thread.
SectionCounts countSections(const library::LibraryIndexState& timeline, const QSet<QString>& hidden,
                            const QSet<QString>& favorites);

// The counts, again for every new timeline value, hidden set or favourite set. The passes run
// on a pool thread; the newest inputs win and a superseded pass is dropped. Built per lookup;
// the timeline and the key sources' collaborators must outlive its feeds.
class SectionCountsSource {
 public:
  SectionCountsSource(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                      const FavoriteKeysSource& favorites,
                      QThreadPool* pool = QThreadPool::globalInstance())
      : timeline_(timeline), hidden_(hidden), favorites_(favorites), pool_(pool) {}

  Feed<SectionCounts> watch() const;

 private:
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  const FavoriteKeysSource& favorites_;
  QThreadPool* pool_;
};

}  // namespace vellora::views
