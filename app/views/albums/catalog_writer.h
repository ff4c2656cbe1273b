#pragma once

#include "app/database/catalog_store.h"
#include "app/views/albums/album_change_tracker.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::views {

// The one way the views write albums and favourites: while the tracker is bound to the cloud
// each write goes through it (which also records it for the other devices), otherwise
// straight to the catalog store. The route is chosen again for every write. Holds both, which
// must outlive it. UI thread only.
class CatalogWriter {
 public:
  CatalogWriter(database::CatalogStore& store, AlbumChangeTracker& tracker)
      : store_(store), tracker_(tracker) {}

  QCoro::Task<qint64> createAlbum(QString name, QDateTime time);
  QCoro::Task<> renameAlbum(qint64 albumId, QString name, QDateTime time);
  QCoro::Task<> deleteAlbum(qint64 albumId);
  QCoro::Task<> reorderAlbums(std::vector<qint64> albumIds);
  QCoro::Task<> setCover(qint64 albumId, QString coverKey, QDateTime time);
  QCoro::Task<qint64> addToAlbum(qint64 albumId, QStringList keys, QDateTime time);
  QCoro::Task<qint64> removeFromAlbum(qint64 albumId, QStringList keys);
  // Locally, cloud-only keys ("c:") have no favourite row to write and are left out.
  QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime time);

  database::CatalogStore& store() const { return store_; }

 private:
  database::CatalogStore& store_;
  AlbumChangeTracker& tracker_;
};

}  // namespace vellora::views
