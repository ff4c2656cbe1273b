/*
 * Stands in for the album store in tests: each change is written to a list of strings in call
 * order, and the returned task finishes without suspending. Tests compare that list with the lines
 * they expect.
 */
#pragma once

#include "app/views/albums/album_change_tracker.h"

#include <QStringList>

namespace vellora::views::testing {

// A tracker that writes nothing and notes each call as one line ("add 3 f:1,f:2").
class RecordingTracker final : public AlbumChangeTracker {
 public:
  bool bound = true;
  QStringList calls;

  bool isCloudBound() const override { return bound; }
  QCoro::Task<qint64> createAlbum(QString name, QDateTime) override {
    calls << "create " + name;
    // The same id for every album, so a test can expect 41 in later lines.
    co_return 41;
  }
  QCoro::Task<> renameAlbum(qint64 id, QString name, QDateTime) override {
    // The name goes in last, so a "%1" typed in it stays as it is.
    calls << QStringLiteral("rename %1 %2").arg(id).arg(name);
    co_return;
  }
  QCoro::Task<> deleteAlbum(qint64 id) override {
    calls << QStringLiteral("delete %1").arg(id);
    co_return;
  }
  QCoro::Task<> reorderAlbums(std::vector<qint64> ids) override {
    QStringList text;
    for (qint64 id : ids) text << QString::number(id);
    calls << "reorder " + text.join(u',');
    co_return;
  }
  QCoro::Task<> setCover(qint64 id, QString key, QDateTime) override {
    calls << QStringLiteral("cover %1 %2").arg(id).arg(key);
    co_return;
  }
  QCoro::Task<qint64> addItems(qint64 id, QStringList keys, QDateTime) override {
    calls << QStringLiteral("add %1 %2").arg(id).arg(keys.join(u','));
    // Answers as if every key was new to the album.
    co_return keys.size();
  }
  QCoro::Task<qint64> removeItems(qint64 id, QStringList keys) override {
    calls << QStringLiteral("remove %1 %2").arg(id).arg(keys.join(u','));
    co_return keys.size();
  }
  QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime) override {
    // The flag prints as a number: "favorite 1 f:1" or "favorite 0 f:1".
    calls << QStringLiteral("favorite %1 %2").arg(favorite).arg(keys.join(u','));
    co_return keys.size();
  }
};

}  // namespace vellora::views::testing
