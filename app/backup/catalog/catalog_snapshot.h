#pragma once

// The account's cloud catalog as this device knows it: the log's entries replayed with
// last-writer-wins on their stamps. Immutable: apply() answers a new snapshot that shares
// every entry it did not change (the maps are implicitly shared and detached once per batch).
// Any thread.

#include "app/core/value.h"
#include "app/database/catalog_records.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <vector>

namespace vellora::backup {

using database::CatalogAlbumEntry;
using database::CatalogEntry;
using database::CatalogMark;
using database::CatalogMediaEntry;

using CatalogMarkMap = QMap<QString, CatalogMark>;

// What changed between two snapshots, in the shape the mirror is written in.
struct CatalogSnapshotChanges {
  std::vector<CatalogMediaEntry> media;
  database::CatalogMarks marks;  // entities without a change left out
  std::vector<CatalogAlbumEntry> albums;

  bool isEmpty() const { return media.empty() && marks.empty() && albums.empty(); }
};

class CatalogSnapshot {
 public:
  // content id -> entry; album uid -> entry; entity -> key -> mark.
  const QMap<QString, CatalogMediaEntry>& media() const { return media_; }
  const QMap<QString, CatalogAlbumEntry>& albums() const { return albums_; }
  const QMap<QString, CatalogMarkMap>& marks() const { return marks_; }
  // Entities met in entries this version does not know; they keep compaction from running.
  const QSet<QString>& unknownEntities() const { return unknownEntities_; }

  // The replay: entries in list order; an entry never replaces a state of an equal or later
  // stamp, so applying the same entries twice gives the same snapshot. Bad entries are skipped.
  CatalogSnapshot apply(const std::vector<CatalogEntry>& entries) const;

  // The keys of the entity's present marks.
  QSet<QString> liveKeysOf(const QString& entity) const;

  // The entries of `next` that differ from this snapshot's.
  CatalogSnapshotChanges changesTo(const CatalogSnapshot& next) const;
  // The same for a `next` that apply(`applied`) made: only the keys the entries name can
  // differ, so only they are compared (a few entries over a million-entry snapshot cost a few
  // look-ups, not a walk over it).
  CatalogSnapshotChanges changesTo(const CatalogSnapshot& next,
                                   const std::vector<CatalogEntry>& applied) const;

  // A snapshot of mirrored rows (the mirror keeps no unknown entities).
  static CatalogSnapshot of(QMap<QString, CatalogMediaEntry> media,
                            QMap<QString, CatalogAlbumEntry> albums,
                            QMap<QString, CatalogMarkMap> marks);

  friend bool operator==(const CatalogSnapshot&, const CatalogSnapshot&) = default;

 private:
  QMap<QString, CatalogMediaEntry> media_;
  QMap<QString, CatalogAlbumEntry> albums_;
  QMap<QString, CatalogMarkMap> marks_;
  QSet<QString> unknownEntities_;
};

// The records of the live media entries (not deleted, with a record), each carrying the
// entry's presence, in content id order.
struct PresentCatalogMedia {
  QString contentId;
  database::CatalogMedia media;
  database::PresenceMap presence;

  auto fields() const { return std::tie(contentId, media, presence); }
  VELLORA_VALUE(PresentCatalogMedia)
};
std::vector<PresentCatalogMedia> presentCatalogMedia(const CatalogSnapshot& snapshot);

// The entries that rebuild the snapshot when replayed into an empty one (a new base): media
// puts/dels and their presence, then the marks (those of deleted albums' items left out),
// then the albums. Every entry keeps the stamp the snapshot holds it under.
std::vector<CatalogEntry> snapshotToEntries(const CatalogSnapshot& snapshot);

}  // namespace vellora::backup
