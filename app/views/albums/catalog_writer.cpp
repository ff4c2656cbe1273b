/*
 * Sends each album or favourite write down one of two routes, the change tracker or the local
 * store, depending on whether the tracker is bound to the cloud when the method is called. The
 * methods are plain functions that return the chosen side's task, so the route is settled before
 * the caller awaits and a later change of binding does not redirect a write under way.
 */
#include "app/views/albums/catalog_writer.h"

namespace vellora::views {

QCoro::Task<qint64> CatalogWriter::createAlbum(QString name, QDateTime time) {
  if (tracker_.isCloudBound()) return tracker_.createAlbum(std::move(name), std::move(time));
  return store_.albums.createAlbum(std::move(name), std::move(time));
}

QCoro::Task<> CatalogWriter::renameAlbum(qint64 albumId, QString name, QDateTime time) {
  if (tracker_.isCloudBound()) return tracker_.renameAlbum(albumId, std::move(name), time);
  return store_.albums.renameAlbum(albumId, std::move(name), std::move(time));
}

QCoro::Task<> CatalogWriter::deleteAlbum(qint64 albumId) {
  if (tracker_.isCloudBound()) return tracker_.deleteAlbum(albumId);
  return store_.albums.deleteAlbumWithItems(albumId);
}

QCoro::Task<> CatalogWriter::reorderAlbums(std::vector<qint64> albumIds) {
  if (tracker_.isCloudBound()) return tracker_.reorderAlbums(std::move(albumIds));
  return store_.albums.reorderAlbums(std::move(albumIds));
}

QCoro::Task<> CatalogWriter::setCover(qint64 albumId, QString coverKey, QDateTime time) {
  if (tracker_.isCloudBound()) return tracker_.setCover(albumId, std::move(coverKey), time);
  return store_.albums.setCover(albumId, std::move(coverKey), std::move(time));
}

QCoro::Task<qint64> CatalogWriter::addToAlbum(qint64 albumId, QStringList keys, QDateTime time) {
  if (tracker_.isCloudBound()) return tracker_.addItems(albumId, std::move(keys), time);
  return store_.albums.addItems(albumId, std::move(keys), std::move(time));
}

QCoro::Task<qint64> CatalogWriter::removeFromAlbum(qint64 albumId, QStringList keys) {
  if (tracker_.isCloudBound()) return tracker_.removeItems(albumId, std::move(keys));
  return store_.albums.removeItems(albumId, std::move(keys));
}

// The tracker gets the keys whole, cloud-only ones included; the filter below applies to the local
// route alone.
QCoro::Task<qint64> CatalogWriter::setFavorites(QStringList keys, bool favorite, QDateTime time) {
  if (tracker_.isCloudBound()) return tracker_.setFavorites(std::move(keys), favorite, time);
  QStringList local;
  for (const QString& key : keys) {
    // Of "c:9" and "12" just "12" is kept. When nothing is kept the store is still called, with an
    // empty list.
    if (!key.startsWith(u"c:")) local << key;
  }
  return store_.favorites.setFavorites(std::move(local), favorite, std::move(time));
}

}  // namespace vellora::views
