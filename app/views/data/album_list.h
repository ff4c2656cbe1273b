#pragma once

#include "app/library/library_index.h"
#include "app/library/media_entry.h"
#include "app/views/data/album_membership.h"
#include "app/views/data/feed.h"

#include <QSet>
#include <QString>
#include <QThreadPool>

#include <optional>
#include <vector>

namespace vellora::views {

class HiddenKeysSource;
class ItemKeySet;
class UnifiedTimeline;

// One sidebar album row: the album, how many of its items are shown, and its cover.
struct AlbumSummary {
  qint64 id = 0;
  QString name;
  qint64 position = 0;
  std::optional<QString> coverKey;
  qint64 itemCount = 0;
  std::optional<library::MediaEntry> coverItem;
  bool operator==(const AlbumSummary&) const = default;
};

// The album's items that the timeline shows, in timeline order, each once: a key is found by
// its position, a "c:" key that is not listed by its content id; keys not in the timeline
// and items whose own key is hidden are left out. Any thread.
std::vector<library::MediaEntry> resolveAlbumItems(const QSet<QString>& keys,
                                                   const library::LibraryIndexState& timeline,
                                                   const ItemKeySet& hidden);
std::vector<library::MediaEntry> resolveAlbumItems(const QSet<QString>& keys,
                                                   const library::LibraryIndexState& timeline,
                                                   const QSet<QString>& hidden);

// The row of an album with these visible items. The cover is the item with the cover key (or,
// for a "c:" cover key, the item with its content id); else the first item; else none.
AlbumSummary summarizeAlbum(const AlbumListEntry& entry,
                            const std::vector<library::MediaEntry>& items);

// Every album's row, in album order. Any thread.
std::vector<AlbumSummary> albumSummaries(const std::vector<AlbumListEntry>& entries,
                                         const AlbumMembership& membership,
                                         const library::LibraryIndexState& timeline,
                                         const QSet<QString>& hidden);

// The sidebar's album rows, again for every change of the albums, their items, the timeline
// or the hidden keys. The rows are worked out on a pool thread; the newest inputs win and a
// superseded pass is dropped. Built per lookup; its collaborators must outlive its feeds.
class AlbumListSource {
 public:
  AlbumListSource(const AlbumMembershipSource& membership, UnifiedTimeline& timeline,
                  const HiddenKeysSource& hidden, QThreadPool* pool = QThreadPool::globalInstance())
      : membership_(membership), timeline_(timeline), hidden_(hidden), pool_(pool) {}

  Feed<std::vector<AlbumSummary>> watch() const;

 private:
  const AlbumMembershipSource& membership_;
  UnifiedTimeline& timeline_;
  const HiddenKeysSource& hidden_;
  QThreadPool* pool_;
};

}  // namespace vellora::views
