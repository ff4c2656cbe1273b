/*
 * Works out the lists and counts that sections show from the unified timeline, the hidden and
 * favourite keys and the album membership. Each watch() here joins its input feeds into one value
 * with combineLatest and gives that to passOnWorker with a lambda that captures values only, so a
 * pass does not reach back into its source from the pool thread. DayKeys serves both the day
 * listing and the day counts, which therefore agree on where a day begins. The cloud trash
 * functions are plain calls on one catalog snapshot.
 */
#include "app/views/data/section_sources.h"

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/unified_timeline.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <utility>

namespace vellora::views {

using library::IndexItemList;
using library::LibraryIndexState;
using library::MediaEntry;

namespace {

// The timeline with the mark keys it is read with.
struct MarkedTimeline {
  LibraryIndexState timeline;
  QSet<QString> hidden;
  QSet<QString> favorites;
};

// The hidden and favourite sets have the same type, so the order of the feeds must match the
// lambda's parameters: swapped, it would still compile and mark the wrong items.
Feed<MarkedTimeline> watchMarked(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                                 const FavoriteKeysSource& favorites) {
  return combineLatest(
      [](const LibraryIndexState& t, const QSet<QString>& h, const QSet<QString>& f) {
        return MarkedTimeline{t, h, f};
      },
      timeline.watch(), hidden.watchHiddenKeys(), favorites.watchFavoriteKeys());
}

Feed<SectionContents> filteredSection(UnifiedTimeline& timeline, const HiddenKeysSource& hidden,
                                      const FavoriteKeysSource& favorites, QThreadPool* pool,
                                      std::optional<GalleryCollection> collection,
                                      TimelineFilter filter) {
  return passOnWorker<MarkedTimeline, SectionContents>(
      watchMarked(timeline, hidden, favorites), pool,
      [collection, filter](const MarkedTimeline& in) {
        // Hidden keys go in as the exclude set even for the hidden collection, where filterItems
        // turns the test round and keeps just those items.
        const ItemKeySet exclude(in.hidden);
        const ItemKeySet include(in.favorites);
        return SectionContents{
            filterItems(in.timeline.items(), collection, filter, exclude, include), in.favorites,
            in.timeline.loaded()};
      });
}

}  // namespace

QString DayKeys::of(const MediaEntry& item) {
  const std::optional<qint64> ms = item.takenMs();
  if (!ms) return {};
  // Nothing matches before the first conversion, since start_ and end_ are both 0 then.
  // Afterwards, an item taken at 18:00 on the day of a 09:00 item before it gets key_ without a
  // date conversion.
  if (*ms >= start_ && *ms < end_) return key_;
  const QDate day = QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime).date();
  start_ = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
  // The end is the next local midnight and not start_ plus 24 hours, because a day on which the
  // clocks change can last 23 or 25 hours.
  end_ = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
  if (*ms < start_ || *ms >= end_) end_ = start_;  // a day the zone cut oddly: no cache
  key_ = day.toString(QStringLiteral("yyyy-MM-dd"));
  return key_;
}

IndexItemList itemsOfDay(const IndexItemList& items, const QString& dayKey,
                         const ItemKeySet& hidden) {
  DayKeys days;
  std::vector<MediaEntry> out;
  for (const MediaEntry& item : items) {
    if (days.of(item) == dayKey && !hidden.contains(item)) out.push_back(item);
  }
  return IndexItemList(std::move(out));
}

// Counts equal neighbouring keys in `run` and adds them to the hash when the key changes. The keys
// A, A, B, A give A = 2, then B = 1, then A = 3, so a day split over several runs still adds up.
DayCounts countDays(const IndexItemList& items, const ItemKeySet& hidden) {
  DayKeys days;
  DayCounts counts;
  QString lastKey;
  qint64 run = 0;
  // Items of one day come together: one hash update per run of a day.
  for (const MediaEntry& item : items) {
    if (hidden.contains(item)) continue;
    const QString key = days.of(item);
    if (key.isEmpty()) continue;
    if (key != lastKey) {
      if (run > 0) counts[lastKey] += run;
      lastKey = key;
      run = 0;
    }
    ++run;
  }
  // The last run has no key change after it, so it is added here; with no counted item, run is 0
  // and the hash stays empty.
  if (run > 0) counts[lastKey] += run;
  return counts;
}

Feed<SectionContents> TimelineSectionSource::watch(TimelineFilter filter) const {
  return filteredSection(timeline_, hidden_, favorites_, pool_, std::nullopt, filter);
}

Feed<SectionContents> CollectionSectionSource::watch(GalleryCollection collection) const {
  return filteredSection(timeline_, hidden_, favorites_, pool_, collection, TimelineFilter{});
}

Feed<SectionContents> DayItemsSource::watch(QString dayKey) const {
  return passOnWorker<MarkedTimeline, SectionContents>(
      watchMarked(timeline_, hidden_, favorites_), pool_,
      [dayKey = std::move(dayKey)](const MarkedTimeline& in) {
        return SectionContents{itemsOfDay(in.timeline.items(), dayKey, ItemKeySet(in.hidden)),
                               in.favorites, in.timeline.loaded()};
      });
}

Feed<KeyedItemsView> DayCountsSource::watch() const {
  using Inputs = std::pair<LibraryIndexState, QSet<QString>>;
  auto inputs =
      combineLatest([](const LibraryIndexState& t, const QSet<QString>& h) { return Inputs(t, h); },
                    timeline_.watch(), hidden_.watchHiddenKeys());
  return passOnWorker<Inputs, KeyedItemsView>(std::move(inputs), pool_, [](const Inputs& in) {
    return KeyedItemsView{countDays(in.first.items(), ItemKeySet(in.second)), in.first.loaded()};
  });
}

Feed<AlbumContents> AlbumSectionSource::watch(qint64 albumId) const {
  using Entry = std::pair<std::optional<AlbumListEntry>, QSet<QString>>;
  auto entry = combineLatest(
      [albumId](const std::vector<AlbumListEntry>& entries, const AlbumMembership& membership) {
        std::optional<AlbumListEntry> found;
        for (const AlbumListEntry& e : entries) {
          if (e.id == albumId) found = e;
        }
        return Entry(std::move(found), membership.value(albumId));
      },
      membership_.watchAlbumEntries(), membership_.watch());
  struct Inputs {
    Entry entry;
    LibraryIndexState timeline;
    QSet<QString> hidden;
    QSet<QString> favorites;
  };
  auto inputs = combineLatest(
      [](const Entry& e, const LibraryIndexState& t, const QSet<QString>& h,
         const QSet<QString>& f) {
        return Inputs{e, t, h, f};
      },
      std::move(entry), timeline_.watch(), hidden_.watchHiddenKeys(),
      favorites_.watchFavoriteKeys());
  return passOnWorker<Inputs, AlbumContents>(std::move(inputs), pool_, [](const Inputs& in) {
    // An album that is gone still gets an answer, with no row and no items; this return also
    // guards the dereference of the row below.
    if (!in.entry.first) return AlbumContents{std::nullopt, {}, in.favorites};
    std::vector<MediaEntry> items =
        resolveAlbumItems(in.entry.second, in.timeline, ItemKeySet(in.hidden));
    // The summary reads `items`, so it must be made before they are moved into the result.
    AlbumSummary summary = summarizeAlbum(*in.entry.first, items);
    return AlbumContents{std::move(summary), IndexItemList(std::move(items)), in.favorites};
  });
}

std::vector<database::CatalogMediaEntry> trashedCloudMedia(const CatalogSnapshot& snapshot) {
  std::vector<database::CatalogMediaEntry> trashed;
  const PresentMedia present = snapshot.presentMedia();
  if (!present) return trashed;
  for (const database::CatalogMediaEntry& record : *present) {
    // The sort below and cloudTrashEntries dereference media and trashedAt without a test and rely
    // on this condition.
    if (record.media && record.media->trashedAt) trashed.push_back(record);
  }
  // Trashed/taken times 200/5, 300/1 and 200/9 come out as 300/1, 200/9, 200/5; records equal in
  // both keep the snapshot's order.
  std::stable_sort(trashed.begin(), trashed.end(), [](const auto& a, const auto& b) {
    if (*a.media->trashedAt != *b.media->trashedAt) {
      return *a.media->trashedAt > *b.media->trashedAt;
    }
    return a.media->takenAt > b.media->takenAt;
  });
  return trashed;
}

MediaEntry cloudItemOf(const database::CatalogMediaEntry& record) {
  MediaEntry::Fields f;
  f.key = cloudKeyOf(record.contentId);
  f.origin = library::MediaOrigin::cloud;
  f.contentId = record.contentId;
  // A record without media still gives an item, with its key, origin and content id set and the
  // other fields left at their defaults.
  if (record.media) {
    const database::CatalogMedia& m = *record.media;
    f.kind = m.kind == database::CloudMediaKind::video ? library::MediaKind::video
                                                       : library::MediaKind::image;
    f.takenTime = QDateTime::fromMSecsSinceEpoch(m.takenAt);
    f.width = int(m.width);
    f.height = int(m.height);
    f.duration = std::chrono::milliseconds(m.durationMs.value_or(0));
    if (!m.mime.isEmpty()) f.mime = m.mime;
    f.name = m.name;
  }
  return MediaEntry(f);
}

IndexItemList cloudTrashEntries(const CatalogSnapshot& snapshot) {
  std::vector<MediaEntry> items;
  for (const database::CatalogMediaEntry& record : trashedCloudMedia(snapshot)) {
    MediaEntry::Fields f = cloudItemOf(record).fields();
    // The records are already sorted by this time, so the list stays newest first by the time its
    // items now carry.
    f.takenTime = QDateTime::fromMSecsSinceEpoch(*record.media->trashedAt);
    items.push_back(MediaEntry(f));
  }
  return IndexItemList(std::move(items));
}

}  // namespace vellora::views
