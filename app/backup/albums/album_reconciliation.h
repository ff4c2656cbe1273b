#pragma once

// One reconcile of the local albums, album members and favourites with the account's cloud
// catalog, as a pure computation: what the catalog database and the snapshot hold in, the
// local writes and the catalog entries that bring both sides in step out. The album change
// tracker reads the inputs, runs this off the UI thread and applies the result. Any thread.

#include "app/backup/catalog/catalog_snapshot.h"
#include "app/database/album_changes.h"
#include "app/views/albums/album_records.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vellora::backup {

// The time of a catalog stamp: its first 13 characters read as epoch milliseconds; 0 when
// the text is shorter or they are not a decimal number.
qint64 hlcMillis(const QString& hlc);

struct AlbumReconciliation {
  // To upload: favourites, then albums, then album members.
  std::vector<CatalogEntry> entries;
  std::vector<database::FavoriteAdd> favouritesToAdd;
  QStringList favouritesToRemove;
  std::vector<database::AlbumInsert> albumsToInsert;
  std::vector<database::AlbumUpdate> albumsToUpdate;
  std::vector<qint64> albumIdsToDelete;  // ascending
  std::vector<database::AlbumItemInsert> itemsToInsert;
  std::vector<database::AlbumItemRemoval> itemsToRemove;

  bool touchesFavourites() const {
    return !favouritesToAdd.empty() || !favouritesToRemove.isEmpty();
  }
  bool touchesAlbums() const {
    return !albumsToInsert.empty() || !albumsToUpdate.empty() || !albumIdsToDelete.empty() ||
           !itemsToInsert.empty() || !itemsToRemove.empty();
  }
  bool isEmpty() const { return entries.empty() && !touchesFavourites() && !touchesAlbums(); }
  friend bool operator==(const AlbumReconciliation&, const AlbumReconciliation&) = default;
};

// What one reconcile reads.
struct AlbumReconcileInputs {
  std::vector<database::FavoriteModelData> favorites;
  std::vector<views::Album> albums;  // album order
  std::vector<database::AlbumItemModelData> items;
  CatalogSnapshot snapshot;
  // Content id -> the library items that carry it and are in the library index now, in
  // text order; ids without such an item are absent.
  QHash<QString, QStringList> keysByContent;
  // Cover key of a local album (not a cloud key) -> its content id, when known.
  QHash<QString, QString> coverContentIds;
};

// The content ids the reconcile looks up library items for: those of the live favourite
// marks, of the live album members (malformed keys skipped) and the snapshot albums' covers.
QSet<QString> contentIdsNeededBy(const CatalogSnapshot& snapshot);

// The reconcile. `nextStamp` gives a new catalog stamp each time it is called, in the order
// the result uses them; `newUid` a new album uid for each local album that has none.
AlbumReconciliation reconcileAlbums(const AlbumReconcileInputs& in,
                                    const std::function<QString()>& nextStamp,
                                    const std::function<QString()>& newUid);

// An album name whose key is not among `takenKeys`: the trimmed name followed by " (2)",
// " (3)", ..., the name cut so that the whole has at most 60 code points.
QString uniqueAlbumName(const QString& name, const QSet<QString>& takenKeys);

}  // namespace vellora::backup
