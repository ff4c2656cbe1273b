#pragma once

#include "app/library/index_item_list.h"
#include "app/library/library_index.h"
#include "app/library/media_entry.h"
#include "app/views/data/album_list.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"
#include "app/views/data/timeline_filter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>
#include <vector>

// The item lists of the sections, each a feed for one listener that works its lists out on a
// pool thread from the timeline and the mark keys, the newest inputs winning (a superseded
// pass is dropped). The sources are built per lookup and hold nothing of their own; their
// collaborators must outlive their feeds. Errors of the inputs reach the listener.

namespace vellora::views {

class FavoriteKeysSource;
class HiddenKeysSource;
class ItemKeySet;
class UnifiedTimeline;

// A section's items (newest first), the favourite keys, and whether the listing behind them
// has fully loaded.
struct SectionContents {
  library::IndexItemList items;
  QSet<QString> favoriteKeys;
  bool loaded = false;
  bool operator==(const SectionContents&) const = default;
};

// An album's row (none once the album is gone), its visible items and the favourite keys.
struct AlbumContents {
  std::optional<AlbumSummary> album;
  library::IndexItemList items;
  QSet<QString> favoriteKeys;
  bool operator==(const AlbumContents&) const = default;
};

// Day key ("yyyy-MM-dd") to the number of items of that day.
using DayCounts = QHash<QString, qint64>;
struct KeyedItemsView {
  DayCounts dayCounts;
  bool loaded = false;
  bool operator==(const KeyedItemsView&) const = default;
};

// The day keys of items' local taken times. Items come mostly in time order, so the day of
// the item before is tried first and a million items need few date conversions. One per
// pass, on one thread.
class DayKeys {
 public:
  // Empty for an item without a time.
  QString of(const library::MediaEntry& item);

 private:
  qint64 start_ = 0;
  qint64 end_ = 0;  // the day [start_, end_) in milliseconds since the epoch; empty at first
  QString key_;
};

// The passes the sources run, on any thread.
// The items of that day that are not hidden, in order.
library::IndexItemList itemsOfDay(const library::IndexItemList& items, const QString& dayKey,
                                  const ItemKeySet& hidden);
// The items per day that are not hidden.
DayCounts countDays(const library::IndexItemList& items, const ItemKeySet& hidden);

// Timeline items through filterItems with a filter: hidden keys excluded, favourite keys
// included.
class TimelineSectionSource {
 public:
  TimelineSectionSource(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                        const FavoriteKeysSource& favorites,
                        QThreadPool* pool = QThreadPool::globalInstance())
      : timeline_(timeline), hidden_(hidden), favorites_(favorites), pool_(pool) {}
  Feed<SectionContents> watch(TimelineFilter filter) const;

 private:
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  const FavoriteKeysSource& favorites_;
  QThreadPool* pool_;
};

// Timeline items of one collection (favourites, videos or hidden) with the default filter.
class CollectionSectionSource {
 public:
  CollectionSectionSource(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                          const FavoriteKeysSource& favorites,
                          QThreadPool* pool = QThreadPool::globalInstance())
      : timeline_(timeline), hidden_(hidden), favorites_(favorites), pool_(pool) {}
  Feed<SectionContents> watch(GalleryCollection collection) const;

 private:
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  const FavoriteKeysSource& favorites_;
  QThreadPool* pool_;
};

// The hidden items: the collection source's hidden collection.
class HiddenSectionSource {
 public:
  explicit HiddenSectionSource(const CollectionSectionSource& collections)
      : collections_(collections) {}
  Feed<SectionContents> watch() const { return collections_.watch(GalleryCollection::hidden); }

 private:
  const CollectionSectionSource& collections_;
};

// The timeline items of one day that are not hidden.
class DayItemsSource {
 public:
  DayItemsSource(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                 const FavoriteKeysSource& favorites,
                 QThreadPool* pool = QThreadPool::globalInstance())
      : timeline_(timeline), hidden_(hidden), favorites_(favorites), pool_(pool) {}
  Feed<SectionContents> watch(QString dayKey) const;

 private:
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  const FavoriteKeysSource& favorites_;
  QThreadPool* pool_;
};

// The number of timeline items per day that are not hidden.
class DayCountsSource {
 public:
  DayCountsSource(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                  QThreadPool* pool = QThreadPool::globalInstance())
      : timeline_(timeline), hidden_(hidden), pool_(pool) {}
  Feed<KeyedItemsView> watch() const;

 private:
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  QThreadPool* pool_;
};

// One album: its row from the album entries (the last with that id; none once it is gone)
// and its visible items in timeline order.
class AlbumSectionSource {
 public:
  AlbumSectionSource(const AlbumMembershipSource& membership, UnifiedTimeline& timeline,
                     const HiddenKeysSource& hidden, const FavoriteKeysSource& favorites,
                     QThreadPool* pool = QThreadPool::globalInstance())
      : membership_(membership),
        timeline_(timeline),
        hidden_(hidden),
        favorites_(favorites),
        pool_(pool) {}
  Feed<AlbumContents> watch(qint64 albumId) const;

 private:
  const AlbumMembershipSource& membership_;
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  const FavoriteKeysSource& favorites_;
  QThreadPool* pool_;
};

// The present records of the snapshot that are in the cloud trash, newest trashed first,
// then newest taken first.
std::vector<database::CatalogMediaEntry> trashedCloudMedia(const CatalogSnapshot& snapshot);
// The cloud-only item of a record: key "c:" and the content id, origin cloud, kind video for
// video records and image for all others, taken at the record's time.
library::MediaEntry cloudItemOf(const database::CatalogMediaEntry& record);
// What the cloud trash lists: its records as cloud-only items taken when they were trashed,
// so that the grid groups them by the day each was trashed.
library::IndexItemList cloudTrashEntries(const CatalogSnapshot& snapshot);

}  // namespace vellora::views
