#pragma once

#include "app/database/catalog_store.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vellora::views {

// The "c:" keys of the entity's live entries in each snapshot, the current one first, each
// set only when it differs from the one before.
Feed<QSet<QString>> watchCloudMarkKeys(const CloudCatalogSource& cloud, const QString& entity);

// The keys of one kind of mark, each time they change: the media ids of a catalog table's
// rows (read again after every change of the table), joined with "c:" and each live key of
// the cloud catalog's entity of that kind. Cloud sets equal to the one before are dropped, so
// a snapshot that leaves the marks as they were emits nothing. The sources are built per
// lookup and hold nothing of their own; the store and the catalog source must outlive them
// and their feeds.

// Hidden items: hidden_model and the "hidden" entity.
class HiddenKeysSource {
 public:
  HiddenKeysSource(database::CatalogStore& store, const CloudCatalogSource& cloud)
      : store_(store), cloud_(cloud) {}
  Feed<QSet<QString>> watchHiddenKeys() const;
  // Hides (true) or shows (false) the keys in hidden_model, in one transaction: only the
  // keys whose presence differs are touched (new rows take `time`); answers how many. No
  // keys: 0, and nothing runs.
  QCoro::Task<qint64> setHidden(QStringList keys, bool hidden, QDateTime time);

 private:
  database::CatalogStore& store_;
  const CloudCatalogSource& cloud_;
};

// Favourites: favorite_model and the "favorite" entity.
class FavoriteKeysSource {
 public:
  FavoriteKeysSource(database::CatalogStore& store, const CloudCatalogSource& cloud)
      : store_(store), cloud_(cloud) {}
  Feed<QSet<QString>> watchFavoriteKeys() const;

 private:
  database::CatalogStore& store_;
  const CloudCatalogSource& cloud_;
};

}  // namespace vellora::views
