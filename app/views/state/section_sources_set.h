/*
 * Puts one interface between a section's state holder and the places its items come from. The
 * holder asks it for a feed by section, folder key, day key or album id, and listens to the
 * result. LiveSectionSources answers from the app's sources, which it keeps by reference.
 */
#pragma once

#include "app/views/data/feed.h"
#include "app/views/data/section_sources.h"
#include "app/views/data/timeline_filter.h"

#include <QString>

namespace vellora::views {

// Declared only, since the class below holds references; the file that calls the sources needs
// their full types.
class AlbumSectionSource;
class CloudCatalogSource;
class CollectionSectionSource;
class DayCountsSource;
class DayItemsSource;
class FolderSectionSource;
class HiddenSectionSource;
class TimelineSectionSource;

// The feeds a section's state holder subscribes to, one per kind of section.
class SectionSources {
 public:
  virtual ~SectionSources() = default;
  // The one feed that takes the filter; for the others the caller filters what arrives.
  virtual Feed<SectionContents> timeline(const TimelineFilter& filter) const = 0;
  virtual Feed<SectionContents> collection(GalleryCollection collection) const = 0;
  virtual Feed<SectionContents> hidden() const = 0;
  virtual Feed<SectionContents> folder(const QString& folderId) const = 0;
  // The key is a day written as yyyy-MM-dd, such as "2024-03-05".
  virtual Feed<SectionContents> dayItems(const QString& dayKey) const = 0;
  // Listened to beside dayItems() by the calendar, the one section with two feeds.
  virtual Feed<KeyedItemsView> dayCounts() const = 0;
  // Its value carries the album as well as the items, so that a missing album can be told from an
  // empty one.
  virtual Feed<AlbumContents> album(qint64 albumId) const = 0;
  // The cloud trash's items, at once and again for every catalog snapshot.
  virtual Feed<library::IndexItemList> cloudTrash() const = 0;
};

// The app's sources. Holds them, and the catalog source, which must outlive it and its feeds.
class LiveSectionSources final : public SectionSources {
 public:
  LiveSectionSources(const TimelineSectionSource& timeline,
                     const CollectionSectionSource& collection, const HiddenSectionSource& hidden,
                     const FolderSectionSource& folder, const DayItemsSource& dayItems,
                     const DayCountsSource& dayCounts, const AlbumSectionSource& album,
                     const CloudCatalogSource& cloud)
      : timeline_(timeline),
        collection_(collection),
        hidden_(hidden),
        folder_(folder),
        dayItems_(dayItems),
        dayCounts_(dayCounts),
        album_(album),
        cloud_(cloud) {}

  Feed<SectionContents> timeline(const TimelineFilter& filter) const override;
  Feed<SectionContents> collection(GalleryCollection collection) const override;
  Feed<SectionContents> hidden() const override;
  Feed<SectionContents> folder(const QString& folderId) const override;
  Feed<SectionContents> dayItems(const QString& dayKey) const override;
  Feed<KeyedItemsView> dayCounts() const override;
  Feed<AlbumContents> album(qint64 albumId) const override;
  Feed<library::IndexItemList> cloudTrash() const override;

 private:
  // References, so nothing is owned here: each source must live as long as this object is used.
  const TimelineSectionSource& timeline_;
  const CollectionSectionSource& collection_;
  const HiddenSectionSource& hidden_;
  const FolderSectionSource& folder_;
  const DayItemsSource& dayItems_;
  const DayCountsSource& dayCounts_;
  const AlbumSectionSource& album_;
  const CloudCatalogSource& cloud_;
};

}  // namespace vellora::views
