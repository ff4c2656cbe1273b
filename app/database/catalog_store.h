#pragma once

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
  // Removes the album's members, then the album. cloud_album_model keeps its rows.
  QCoro::Task<> deleteAlbum(qint64 albumId);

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
};

// Favourite marks (favorite_model).
class FavoriteRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;

  // Marks (true) or unmarks (false) the keys; answers how many changed state. Nothing
  // changes, and nothing is written, for keys already in that state.
  QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime time);
};

// Hidden marks (hidden_model); their operations belong to the features that use them.
class HiddenRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;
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
