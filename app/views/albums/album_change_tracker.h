#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::views {

// The album and favourite writes made while the account's catalog is bound to the cloud: each
// one writes the catalog database and records the change as catalog entries for the other
// devices, one operation at a time on the tracker's own chain. The catalog writer asks
// isCloudBound() before every write and uses these operations only while it answers true.
// UI thread only.
class AlbumChangeTracker {
 public:
  virtual ~AlbumChangeTracker() = default;

  virtual bool isCloudBound() const = 0;

  virtual QCoro::Task<qint64> createAlbum(QString name, QDateTime time) = 0;
  virtual QCoro::Task<> renameAlbum(qint64 albumId, QString name, QDateTime time) = 0;
  virtual QCoro::Task<> deleteAlbum(qint64 albumId) = 0;
  virtual QCoro::Task<> reorderAlbums(std::vector<qint64> albumIds) = 0;
  virtual QCoro::Task<> setCover(qint64 albumId, QString coverKey, QDateTime time) = 0;
  // Answer how many keys joined, or left, the album.
  virtual QCoro::Task<qint64> addItems(qint64 albumId, QStringList keys, QDateTime time) = 0;
  virtual QCoro::Task<qint64> removeItems(qint64 albumId, QStringList keys) = 0;
  // Answers how many keys changed state.
  virtual QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime time) = 0;
};

// The tracker of an app without a cloud catalog: never bound, so every write stays local. Its
// operations are never asked for; called anyway, they throw std::logic_error.
class UnboundAlbumChangeTracker final : public AlbumChangeTracker {
 public:
  bool isCloudBound() const override { return false; }
  QCoro::Task<qint64> createAlbum(QString name, QDateTime time) override;
  QCoro::Task<> renameAlbum(qint64 albumId, QString name, QDateTime time) override;
  QCoro::Task<> deleteAlbum(qint64 albumId) override;
  QCoro::Task<> reorderAlbums(std::vector<qint64> albumIds) override;
  QCoro::Task<> setCover(qint64 albumId, QString coverKey, QDateTime time) override;
  QCoro::Task<qint64> addItems(qint64 albumId, QStringList keys, QDateTime time) override;
  QCoro::Task<qint64> removeItems(qint64 albumId, QStringList keys) override;
  QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime time) override;
};

}  // namespace vellora::views
