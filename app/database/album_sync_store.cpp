// The catalog store's reads and writes for following the account's cloud catalog: what the
// album change tracker reads to reconcile, and the local rows it writes back.

#include "app/database/album_name_key.h"
#include "app/database/catalog_store.h"
#include "app/database/chunk_list.h"
#include "app/database/sql_filter.h"

#include <QHash>

namespace vellora::database {
namespace {

// Raw statements below pass the name of the table they write along with the SQL, so the two must
// agree; the typed insert and update calls take no such name.
const QString kSyncAlbums = QStringLiteral("album_model");
const QString kSyncAlbumItems = QStringLiteral("album_item_model");
const QString kSyncFavorites = QStringLiteral("favorite_model");

// Finished task that touches no database; the batch writers return it when all their lists are
// empty, so no transaction is opened for them.
QCoro::Task<> albumSyncNothing() {
  co_return;
}

// Members go before their album, so no member row is left pointing at an album that is gone. Both
// callers already run inside db_.transaction, which makes the transaction here a nested one.
void deleteSyncedAlbum(Session& s, qint64 albumId) {
  s.transaction([&] {
    s.execute("DELETE FROM album_item_model WHERE album_id = ?", {albumId}, {kSyncAlbumItems});
    s.execute("DELETE FROM album_model WHERE id = ?", {albumId}, {kSyncAlbums});
  });
}

}  // namespace

QCoro::Task<std::optional<AlbumModelData>> AlbumRepository::findAlbum(qint64 albumId) {
  return db_.run([albumId](Session& s) -> std::optional<AlbumModelData> {
    std::vector<AlbumModelData> rows =
        s.selectRows<AlbumModelData>("SELECT * FROM album_model WHERE id = ?", {albumId});
    // An unknown id is an ordinary answer, not an error.
    if (rows.empty()) return std::nullopt;
    return rows.front();
  });
}

QCoro::Task<std::vector<AlbumItemModelData>> AlbumRepository::albumItemRows() {
  // Read by column position: an account's albums may hold a hundred thousand members.
  return db_.run([](Session& s) {
    std::vector<AlbumItemModelData> rows;
    // The numbers given to row.integer and row.text are positions in this SELECT list: adding or
    // moving a column means renumbering the reads below.
    s.forEachRow(
        "SELECT album_id, media_id, added_at, content_id, from_account FROM album_item_model "
        "ORDER BY album_id, media_id",
        {}, [&](const RowCursor& row) {
          AlbumItemModelData item;
          item.albumId = row.integer(0);
          item.mediaId = row.text(1);
          // added_at holds whole seconds since the epoch, read as UTC: a stored 86400 becomes 2
          // January 1970, 00:00.
          item.addedAt = QDateTime::fromSecsSinceEpoch(row.integer(2), Qt::UTC);
          // A NULL content_id leaves the field unset, which keeps it apart from an empty text.
          if (!row.isNull(3)) item.contentId = row.text(3);
          item.fromAccount = row.integer(4) != 0;
          rows.push_back(std::move(item));
        });
    return rows;
  });
}

QCoro::Task<QSet<QString>> AlbumRepository::albumKeys(qint64 albumId) {
  return db_.run([albumId](Session& s) {
    // An album without members and an id that no album has both give the empty set.
    QSet<QString> keys;
    for (const ResultRow row :
         s.select("SELECT media_id FROM album_item_model WHERE album_id = ?", {albumId}))
      keys.insert(row.read<QString>(u"media_id"));
    return keys;
  });
}

QCoro::Task<> AlbumRepository::setCloudStamps(std::vector<AlbumCloudStamp> stamps) {
  if (stamps.empty()) return albumSyncNothing();
  return db_.transaction([stamps = std::move(stamps)](Session& s) {
    for (const AlbumCloudStamp& stamp : stamps) {
      // An id whose album has been deleted meanwhile matches no row and is passed over. updated_at
      // is left alone, since a stamp changes nothing in the album itself.
      s.execute("UPDATE album_model SET uid = ?, hlc = ? WHERE id = ?",
                {stamp.uid, stamp.hlc, stamp.albumId}, {kSyncAlbums});
    }
  });
}

// Applies one reconciled batch in a single transaction, so it lands whole or not at all. The order
// matters: deletions free their name keys for renamed and new albums, renames free theirs for new
// ones, and members come last because they find their album by uid, which the updates and inserts
// before them may have just written.
QCoro::Task<> AlbumRepository::applyAlbumChanges(std::vector<AlbumItemInsert> itemInserts,
                                                 std::vector<AlbumInsert> albumInserts,
                                                 std::vector<qint64> idsToDelete, QDateTime now,
                                                 std::vector<AlbumItemRemoval> itemRemovals,
                                                 std::vector<AlbumUpdate> albumUpdates) {
  if (itemInserts.empty() && albumInserts.empty() && idsToDelete.empty() && itemRemovals.empty() &&
      albumUpdates.empty()) {
    return albumSyncNothing();
  }
  return db_.transaction([itemInserts = std::move(itemInserts),
                          albumInserts = std::move(albumInserts),
                          idsToDelete = std::move(idsToDelete), now,
                          itemRemovals = std::move(itemRemovals),
                          albumUpdates = std::move(albumUpdates)](Session& s) {
    for (qint64 id : idsToDelete) deleteSyncedAlbum(s, id);
    // Two albums may trade names in one go: every renamed album first lets go of its key.
    for (const AlbumUpdate& update : albumUpdates) {
      // Updates that keep the name keep their key too; parking it would lose it, as the second
      // loop writes a key only for renamed albums.
      if (!update.name) continue;
      // The placeholder is a NUL character and the album's id, so no two albums share one. If
      // album 1 "Rome" and album 2 "Oslo" swap names, their keys first become NUL+"1" and NUL+"2",
      // then "oslo" and "rome"; without this step the first rename would break the UNIQUE rule on
      // name_key.
      s.execute("UPDATE album_model SET name_key = ? WHERE id = ?",
                {QString(QChar(0)) + QString::number(update.localId), update.localId},
                {kSyncAlbums});
    }
    for (const AlbumUpdate& update : albumUpdates) {
      AlbumModelCompanion change;
      // Both stamps are written for each update, even when name, position and cover stay the same.
      change.uid = std::optional<QString>(update.uid);
      change.hlc = std::optional<QString>(update.hlc);
      if (update.name) {
        // Name and key come from the same trimmed text: " Été " is stored as "Été" with the key
        // "ete", just what albumNameKey gives for it.
        const QString name = update.name->trimmed();
        change.name = name;
        change.nameKey = foldNameKey(name);
      }
      if (update.position) change.position = *update.position;
      // The flag decides whether the cover is written, not the value of coverKey.
      if (update.coverChanged) change.coverMediaId = update.coverKey;
      // An update that brings only new stamps leaves the album's update time as it was.
      if (update.name || update.position || update.coverChanged) change.updatedAt = now;
      s.update(change, "id = ?", {update.localId});
    }
    for (const AlbumInsert& insert : albumInserts) {
      const QString name = insert.name.trimmed();
      AlbumModelCompanion row =
          AlbumModelCompanion::insert(name, foldNameKey(name), insert.position, now, now);
      row.coverMediaId = insert.coverKey;
      row.uid = std::optional<QString>(insert.uid);
      row.hlc = std::optional<QString>(insert.hlc);
      // This mark is what removeAccountAlbums later selects by; albums without it stay on the
      // device.
      row.fromAccount = true;
      s.insert(row);
    }
    // Removals run before the member inserts, so a member named in both lists ends up in the
    // album.
    for (const AlbumItemRemoval& removal : itemRemovals) {
      s.execute("DELETE FROM album_item_model WHERE album_id = ? AND media_id = ?",
                {removal.albumId, removal.mediaKey}, {kSyncAlbumItems});
    }
    // Returning here ends only the member step; the changes made above are still part of the
    // transaction. It spares reading all album uids when there is nothing to insert.
    if (itemInserts.empty()) return;
    // Incoming members name their album by uid while the rows need the local id. The map is read
    // after the album inserts, so it also holds albums created in this very batch.
    QHash<QString, qint64> idByUid;
    for (const ResultRow row : s.select("SELECT id, uid FROM album_model WHERE uid IS NOT NULL"))
      idByUid.insert(row.read<QString>(u"uid"), row.read<qint64>(u"id"));
    for (const AlbumItemInsert& insert : itemInserts) {
      const auto album = idByUid.constFind(insert.albumUid);
      // A member whose album uid no local album carries is skipped, and the rest of the batch goes
      // on.
      if (album == idByUid.cend()) continue;
      AlbumItemModelCompanion member =
          AlbumItemModelCompanion::insert(*album, insert.mediaKey, insert.addedAt);
      member.contentId = std::optional<QString>(insert.contentId);
      member.fromAccount = true;
      // Where the row conflicts with a stored one, the stored one stays with its own added_at,
      // content_id and from_account. A member added locally thus stays local and outlives
      // removeAccountAlbums.
      s.insert(member, InsertMode::insertOrIgnore);
    }
  });
}

// Lists the account's albums, deletes them one by one, then clears the account's remaining
// members. Each album has its own transaction: a failure midway keeps the deletions already made,
// and the albums left still carry from_account = 1, so another call finds them.
QCoro::Task<> AlbumRepository::removeAccountAlbums() {
  auto listing = db_.run([](Session& s) {
    std::vector<qint64> ids;
    for (const ResultRow row : s.select("SELECT id FROM album_model WHERE from_account = 1"))
      ids.push_back(row.read<qint64>(u"id"));
    return ids;
  });
  const std::vector<qint64> ids = co_await listing;
  for (qint64 id : ids) {
    auto deleting = db_.transaction([id](Session& s) { deleteSyncedAlbum(s, id); });
    co_await deleting;
  }
  auto members = db_.run([](Session& s) {
    // The members of the account's albums went with them above; what is left here are members the
    // account brought into local albums, which themselves stay.
    s.execute("DELETE FROM album_item_model WHERE from_account = 1", {}, {kSyncAlbumItems});
  });
  co_await members;
}

QCoro::Task<std::vector<FavoriteModelData>> FavoriteRepository::favoriteRows() {
  return db_.run([](Session& s) {
    std::vector<FavoriteModelData> rows;
    // As in albumItemRows, the reads go by position in this SELECT list.
    s.forEachRow("SELECT media_id, created_at, content_id, from_account FROM favorite_model", {},
                 [&](const RowCursor& row) {
                   FavoriteModelData mark;
                   mark.mediaId = row.text(0);
                   mark.createdAt = QDateTime::fromSecsSinceEpoch(row.integer(1), Qt::UTC);
                   if (!row.isNull(2)) mark.contentId = row.text(2);
                   mark.fromAccount = row.integer(3) != 0;
                   rows.push_back(std::move(mark));
                 });
    return rows;
  });
}

QCoro::Task<QSet<QString>> FavoriteRepository::favoriteKeys() {
  return db_.run([](Session& s) {
    QSet<QString> keys;
    for (const ResultRow row : s.select("SELECT media_id FROM favorite_model"))
      keys.insert(row.read<QString>(u"media_id"));
    return keys;
  });
}

QCoro::Task<> FavoriteRepository::applyFavoriteChanges(std::vector<FavoriteAdd> adds,
                                                       QStringList removals) {
  if (adds.empty() && removals.isEmpty()) return albumSyncNothing();
  // A key listed twice would only lengthen the IN lists built from the chunks below.
  removals.removeDuplicates();
  return db_.transaction([adds = std::move(adds), removals = std::move(removals)](Session& s) {
    // Each chunk becomes one DELETE, and all of them share the transaction with the inserts that
    // follow.
    for (auto chunk : chunkList(removals)) {
      const SqlFilter filter = inFilter("media_id", chunk);
      s.execute("DELETE FROM favorite_model WHERE " + filter.sql, filter.params, {kSyncFavorites});
    }
    // Adds follow removals, so a key present in both lists ends as a favourite with the new time
    // and content id.
    for (const FavoriteAdd& add : adds) {
      FavoriteModelCompanion mark = FavoriteModelCompanion::insert(add.mediaKey, add.createdAt);
      mark.contentId = std::optional<QString>(add.contentId);
      mark.fromAccount = true;
      // A conflicting mark already stored is kept unchanged, so a favourite set locally is not
      // turned into one that removeAccountFavorites would delete.
      s.insert(mark, InsertMode::insertOrIgnore);
    }
  });
}

QCoro::Task<> FavoriteRepository::removeAccountFavorites() {
  return db_.run([](Session& s) {
    s.execute("DELETE FROM favorite_model WHERE from_account = 1", {}, {kSyncFavorites});
  });
}

// Maps each wanted content id to the local assets that have it. An id without an asset gets no
// entry at all, so callers must look it up rather than expect an empty list.
QCoro::Task<QHash<QString, QStringList>> CloudCatalogRepository::assetIdsByContentId(
    QSet<QString> contentIds) {
  return db_.run([wanted = std::move(contentIds)](Session& s) {
    QHash<QString, QStringList> found;
    // With nothing wanted, the pass over the whole table is skipped.
    if (wanted.isEmpty()) return found;
    // content_id has no index: one pass over the fingerprints answers every id at once, where
    // each query of 500 ids would read the whole table again.
    s.forEachRow("SELECT asset_id, content_id FROM media_fingerprint_model ORDER BY asset_id", {},
                 [&](const RowCursor& row) {
                   const QString contentId = row.text(1);
                   // Rows arrive by ascending asset_id, so each list is in that order: rows (a1,
                   // X), (a2, Y), (a3, X) with X wanted give X → [a1, a3]. Several assets may
                   // share one content id.
                   if (wanted.contains(contentId)) found[contentId].append(row.text(0));
                 });
    return found;
  });
}

}  // namespace vellora::database
