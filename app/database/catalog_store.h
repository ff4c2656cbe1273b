#pragma once

#include "app/database/album_changes.h"
#include "app/database/catalog_repository_base.h"
#include "app/database/cloud_catalog_repository.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::database {

// Albums and their members (album_model, album_item_model).
class AlbumRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;

  // Every album row, by position then id.
  QCoro::Task<std::vector<AlbumModelData>> albumRows();
  // The same list, again after every write to album_model.
  WatchedQuery<std::vector<AlbumModelData>> watchAlbumRows();
  // Puts the distinct keys into the album (keys already there keep their row), fills the
  // content ids known from fingerprints, and sets the album's updated_at to `time`; answers
  // how many keys were not in the album before. No keys: 0, and nothing is touched. Does
  // not check that the album exists.
  QCoro::Task<qint64> addItems(qint64 albumId, QStringList keys, QDateTime time);
  // Takes the keys out of the album; answers the rows removed. updated_at stays.
  QCoro::Task<qint64> removeItems(qint64 albumId, QStringList keys);
  // Removes the album's members, then the album, in one transaction. cloud_album_model keeps
  // its rows.
  QCoro::Task<> deleteAlbumWithItems(qint64 albumId);

  // A new album after every other one (the greatest position plus 1, or 0 for the first),
  // named by the trimmed name with its key, created and updated at `time`, without a cover;
  // answers its id. The name is not validated here (the store still refuses what does not
  // fit its column, and a key already taken).
  QCoro::Task<qint64> createAlbum(QString name, QDateTime time, std::optional<QString> uid = {});
  // Gives the album the trimmed name and its key, and `time` as updated_at; nothing else.
  QCoro::Task<> renameAlbum(qint64 albumId, QString name, QDateTime time);
  // Puts the given albums first, in the given order, and every other album after them in its
  // present order; positions become 0, 1, 2, ... Ids of no album are skipped. updated_at
  // stays.
  QCoro::Task<> reorderAlbums(std::vector<qint64> albumIds);
  // Makes `coverKey` the album's cover and `time` its updated_at.
  QCoro::Task<> setCover(qint64 albumId, QString coverKey, QDateTime time);

  // --- Following the account's cloud catalog (album_sync_store.cpp).
  // The album of that id, or none.
  QCoro::Task<std::optional<AlbumModelData>> findAlbum(qint64 albumId);
  // Every member row of every album, by album id then item key.
  QCoro::Task<std::vector<AlbumItemModelData>> albumItemRows();
  // The item keys of the album's members.
  QCoro::Task<QSet<QString>> albumKeys(qint64 albumId);
  // Sets uid and hlc of each album (nothing else), in one transaction; gone albums are skipped.
  QCoro::Task<> setCloudStamps(std::vector<AlbumCloudStamp> stamps);
  // One transaction, in this order: the albums of `idsToDelete` with their members; the name
  // keys of renamed albums parked as NUL + id (so that names swapped between albums never
  // collide on the unique key); each update (updated_at = now when name, position or cover
  // changed); each insert (from_account, created and updated now); each member removal; the
  // member inserts, each for the album that has its uid (insert-or-ignore; a uid of no album
  // is skipped). Names are trimmed and keyed by foldNameKey. Nothing to do: nothing runs.
  QCoro::Task<> applyAlbumChanges(std::vector<AlbumItemInsert> itemInserts,
                                  std::vector<AlbumInsert> albumInserts,
                                  std::vector<qint64> idsToDelete, QDateTime now,
                                  std::vector<AlbumItemRemoval> itemRemovals,
                                  std::vector<AlbumUpdate> albumUpdates);
  // The account's rows leave: each album from the account with its members (one transaction
  // per album), then the account's members of the albums that stay.
  QCoro::Task<> removeAccountAlbums();
};

// Favourite marks (favorite_model).
class FavoriteRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;

  // Marks (true) or unmarks (false) the keys; answers how many changed state. Nothing
  // changes, and nothing is written, for keys already in that state.
  QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime time);

  // --- Following the account's cloud catalog (album_sync_store.cpp).
  QCoro::Task<std::vector<FavoriteModelData>> favoriteRows();
  // The media id of every favourite.
  QCoro::Task<QSet<QString>> favoriteKeys();
  // One transaction: the rows of `removals` deleted (500 keys a statement), then `adds`
  // inserted with from_account true, keys already marked keeping their row.
  QCoro::Task<> applyFavoriteChanges(std::vector<FavoriteAdd> adds, QStringList removals);
  // Deletes the favourites that came from the account.
  QCoro::Task<> removeAccountFavorites();
};

// Hidden marks (hidden_model).
class HiddenRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;

  // Hides (true) or shows (false) the distinct keys, in one transaction: only the keys whose
  // presence differs are touched (new rows insert-or-ignore with `time`, deletes 500 keys to a
  // statement); answers how many. No keys: 0 at once, and nothing runs.
  QCoro::Task<qint64> setHidden(QStringList keys, bool hidden, QDateTime time);
  // The media_id of every row.
  QCoro::Task<QSet<QString>> hiddenKeys();
  static QSet<QString> hiddenKeys(Session& session);
};

// The links of the collections to media items, by item key, across favorite_model,
// hidden_model, album_item_model and album_model's covers.
class MediaKeyRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;

  // Every key some link points at, each once: favourites, hidden items, album members,
  // album covers, in that order of reading.
  QCoro::Task<QStringList> referencedMediaKeys();
  static QStringList referencedMediaKeys(Session& session);
  // Purges the links of every referenced local key that is not among `liveKeys` (cloud
  // keys "c:" are never pruned); answers how many keys were purged.
  QCoro::Task<qint64> pruneCatalogLinks(QSet<QString> liveKeys);
  // The same with the live keys asked one by one (on the catalog's worker), for a library
  // too large to copy its keys into a set.
  QCoro::Task<qint64> pruneCatalogLinks(std::function<bool(const QString&)> isLive);
  // Removes the keys' favourite, hidden and album-member rows and clears album covers that
  // name them (the albums stay, their updated_at too). No keys: nothing runs.
  QCoro::Task<> purgeCatalogLinks(QStringList keys);
  static void purgeCatalogLinks(Session& session, const QStringList& keys);
};

// The one data-access object over the catalog: its five parts over one database.
// Built once with the app's CatalogDatabase and kept for the app's life; non-copyable.
class CatalogStore {
 public:
  explicit CatalogStore(CatalogDatabase& db)
      : albums(db), favorites(db), hidden(db), mediaKeys(db), cloud(db), db_(db) {}
  CatalogStore(const CatalogStore&) = delete;
  CatalogStore& operator=(const CatalogStore&) = delete;

  CatalogDatabase& database() const { return db_; }

  AlbumRepository albums;
  FavoriteRepository favorites;
  HiddenRepository hidden;
  MediaKeyRepository mediaKeys;
  CloudCatalogRepository cloud;

 private:
  CatalogDatabase& db_;
};

}  // namespace vellora::database
