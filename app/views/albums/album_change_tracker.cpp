/*
 * Gives the unbound tracker operations that do nothing but fail. Each one calls refuse(), and
 * because the bodies are coroutines the std::logic_error is stored in the task and reaches the
 * caller at its co_await.
 */
#include "app/views/albums/album_change_tracker.h"

#include <stdexcept>

namespace vellora::views {
namespace {

[[noreturn]] void refuse() {
  throw std::logic_error("album change tracker: no cloud catalog is bound");
}

}  // namespace

QCoro::Task<qint64> UnboundAlbumChangeTracker::createAlbum(QString, QDateTime) {
  refuse();
  // Never reached, but it is the co_return that makes the function a coroutine; without it the
  // error would be thrown straight from the call.
  co_return 0;
}
QCoro::Task<> UnboundAlbumChangeTracker::renameAlbum(qint64, QString, QDateTime) {
  refuse();
  co_return;
}
QCoro::Task<> UnboundAlbumChangeTracker::deleteAlbum(qint64) {
  refuse();
  co_return;
}
QCoro::Task<> UnboundAlbumChangeTracker::reorderAlbums(std::vector<qint64>) {
  refuse();
  co_return;
}
QCoro::Task<> UnboundAlbumChangeTracker::setCover(qint64, QString, QDateTime) {
  refuse();
  co_return;
}
QCoro::Task<qint64> UnboundAlbumChangeTracker::addItems(qint64, QStringList, QDateTime) {
  refuse();
  co_return 0;
}
QCoro::Task<qint64> UnboundAlbumChangeTracker::removeItems(qint64, QStringList) {
  refuse();
  co_return 0;
}
QCoro::Task<qint64> UnboundAlbumChangeTracker::setFavorites(QStringList, bool, QDateTime) {
  refuse();
  co_return 0;
}

}  // namespace vellora::views
