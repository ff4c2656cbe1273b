#pragma once

#include "app/database/catalog_store.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace vellora::views {

// One album as the lists use it, from its album_model row.
struct AlbumListEntry {
  qint64 id = 0;
  QString name;
  QString nameKey;
  qint64 position = 0;
  std::optional<QString> coverKey;  // the chosen cover item's key
  bool operator==(const AlbumListEntry&) const = default;
};
AlbumListEntry albumListEntry(const database::AlbumModelData& row);

// Album id to the keys of the items in it.
using AlbumMembership = QHash<qint64, QSet<QString>>;

// The local membership with the cloud catalog's live album items added: each key of
// `albumItemKeys` is an album uid, ":" and a content id, and adds "c:" and the content id to
// the album row with that uid. Keys without ":", with an empty uid or an empty content id,
// and uids no album row has, add nothing. No cloud items: `local` itself.
AlbumMembership withCloudAlbumItems(const AlbumMembership& local,
                                    const std::vector<database::AlbumModelData>& albums,
                                    const QSet<QString>& albumItemKeys);

// Which items each album holds, again after every change of album_item_model or album_model
// and every catalog snapshot; and the album list itself. Built per lookup; the store and the
// catalog source must outlive it and its feeds.
class AlbumMembershipSource {
 public:
  AlbumMembershipSource(database::CatalogStore& store, const CloudCatalogSource& cloud)
      : store_(store), cloud_(cloud) {}

  Feed<AlbumMembership> watch() const;
  // Every album, by position then id, again after every change of album_model.
  Feed<std::vector<AlbumListEntry>> watchAlbumEntries() const;

 private:
  database::CatalogStore& store_;
  const CloudCatalogSource& cloud_;
};

// Each catalog snapshot, the current one first.
Feed<SnapshotRef> watchCatalogSnapshots(const CloudCatalogSource& cloud);

}  // namespace vellora::views
