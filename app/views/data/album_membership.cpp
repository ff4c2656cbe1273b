/*
 * Joins the album tables with the cloud catalog. Table queries give the local members and the
 * album rows, and the catalog snapshots give live "album_item" keys. watch() combines the three,
 * using the album rows to translate the uid in each cloud key into a local album id.
 * watchAlbumEntries() is a separate feed that depends on album_model alone.
 */
#include "app/views/data/album_membership.h"

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/watch_query.h"

namespace vellora::views {
namespace {

const QString kAlbums = QStringLiteral("album_model");
const QString kAlbumItems = QStringLiteral("album_item_model");
// The id breaks ties, so albums with equal positions keep a stable order.
constexpr std::string_view kAlbumRows = "SELECT * FROM album_model ORDER BY position ASC, id ASC";

Feed<std::vector<database::AlbumModelData>> watchAlbumRows(database::CatalogStore& store) {
  return watchQueryOnTables(store.database(), {kAlbums}, [](database::Session& s) {
    return s.selectRows<database::AlbumModelData>(kAlbumRows);
  });
}

}  // namespace

AlbumListEntry albumListEntry(const database::AlbumModelData& row) {
  return {row.id, row.name, row.nameKey, row.position, row.coverMediaId};
}

AlbumMembership withCloudAlbumItems(const AlbumMembership& local,
                                    const std::vector<database::AlbumModelData>& albums,
                                    const QSet<QString>& albumItemKeys) {
  QHash<QString, QSet<QString>> byUid;
  for (const QString& key : albumItemKeys) {
    // Splits at the first colon: "u1:abc" has it at 2, giving uid "u1" and content id "abc",
    // stored as "c:abc". Later colons stay in the content id.
    const qsizetype colon = key.indexOf(u':');
    // Covers a missing colon (-1), an empty uid (0) and an empty content id (colon last, as in
    // "u1:").
    if (colon <= 0 || colon == key.size() - 1) continue;
    byUid[key.left(colon)].insert(cloudKeyOf(key.mid(colon + 1)));
  }
  if (byUid.isEmpty()) return local;
  AlbumMembership merged = local;
  for (const database::AlbumModelData& album : albums) {
    if (!album.uid) continue;
    const auto cloud = byUid.constFind(*album.uid);
    if (cloud == byUid.cend()) continue;
    // operator[] creates the entry for an album that has only cloud items; uniting sets drops keys
    // already held locally.
    merged[album.id].unite(*cloud);
  }
  return merged;
}

Feed<SnapshotRef> watchCatalogSnapshots(const CloudCatalogSource& cloud) {
  const CloudCatalogSource* source = &cloud;
  return Feed<SnapshotRef>::startingWith([source] { return source->snapshot(); },
                                         cloud.snapshots());
}

Feed<AlbumMembership> AlbumMembershipSource::watch() const {
  auto local = watchQueryOnTables(store_.database(), {kAlbumItems}, [](database::Session& s) {
    AlbumMembership membership;
    // An album without item rows gets no entry in the hash, so readers need a lookup that
    // tolerates a missing id.
    s.forEachRow(
        "SELECT album_id, media_id FROM album_item_model", {},
        [&](const database::RowCursor& row) { membership[row.integer(0)].insert(row.text(1)); });
    return membership;
  });
  // Gives nothing until all three inputs have a value. The album rows are an input because a new
  // or changed uid can alter which cloud items match.
  return combineLatest(
      [](const AlbumMembership& members, const std::vector<database::AlbumModelData>& albums,
         const SnapshotRef& snapshot) {
        if (!snapshot) return members;
        return withCloudAlbumItems(members, albums,
                                   liveKeysOf(*snapshot, QStringLiteral("album_item")));
      },
      std::move(local), watchAlbumRows(store_), watchCatalogSnapshots(cloud_));
}

Feed<std::vector<AlbumListEntry>> AlbumMembershipSource::watchAlbumEntries() const {
  return watchQueryOnTables(store_.database(), {kAlbums}, [](database::Session& s) {
    std::vector<AlbumListEntry> entries;
    for (const auto& row : s.selectRows<database::AlbumModelData>(kAlbumRows)) {
      entries.push_back(albumListEntry(row));
    }
    return entries;
  });
}

}  // namespace vellora::views
