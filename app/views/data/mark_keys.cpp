/*
 * Joins the media ids of a mark table with the live cloud keys of the matching entity. The hidden
 * and favourite sources share one helper and differ only in the table and entity they name. The
 * cloud side remembers the last set it sent, and the joined feed merges it with the local one.
 */
#include "app/views/data/mark_keys.h"

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/watch_query.h"

#include <memory>
#include <optional>

namespace vellora::views {
namespace {

QSet<QString> cloudKeys(const SnapshotRef& snapshot, const QString& entity) {
  QSet<QString> keys;
  // No snapshot counts as no marks, so a listener still gets a first, empty set.
  if (!snapshot) return keys;
  const QSet<QString> live = liveKeysOf(*snapshot, entity);
  keys.reserve(live.size());
  for (const QString& key : live) keys.insert(cloudKeyOf(key));
  return keys;
}

// `table` is one of the app's own table names, never outside input.
Feed<QSet<QString>> watchMarkKeys(database::CatalogStore& store, const CloudCatalogSource& cloud,
                                  const QString& table, const QString& entity) {
  const std::string sql = "SELECT media_id FROM " + table.toStdString();
  // The query text is captured by value, since it runs again after this function has returned.
  auto local = watchQueryOnTables(store.database(), {table}, [sql](database::Session& s) {
    QSet<QString> keys;
    s.forEachRow(sql, {}, [&](const database::RowCursor& row) { keys.insert(row.text(0)); });
    return keys;
  });
  return combineLatest(
      [](const QSet<QString>& localKeys, const QSet<QString>& cloudKeys) {
        if (cloudKeys.isEmpty()) return localKeys;
        // Uniting changes a copy and leaves the inputs alone: {a} and {c:b} give {a, c:b}.
        QSet<QString> both = localKeys;
        both.unite(cloudKeys);
        return both;
      },
      std::move(local), watchCloudMarkKeys(cloud, entity));
}

}  // namespace

Feed<QSet<QString>> watchCloudMarkKeys(const CloudCatalogSource& cloud, const QString& entity) {
  const CloudCatalogSource* source = &cloud;
  return Feed<QSet<QString>>([source, entity](Feed<QSet<QString>>::Sink sink) {
    // Empty until something was sent, which tells "nothing sent yet" from "an empty set sent"; the
    // first set goes out even when empty.
    auto last = std::make_shared<std::optional<QSet<QString>>>();
    auto offer = [sink, last, entity](const SnapshotRef& snapshot) {
      QSet<QString> keys = cloudKeys(snapshot, entity);
      if (*last && **last == keys) return;
      *last = keys;
      sink->value(keys);
    };
    // Offered before listening, so the current snapshot's keys come ahead of later ones.
    offer(source->snapshot());
    return source->snapshots().listen(offer);
  });
}

Feed<QSet<QString>> HiddenKeysSource::watchHiddenKeys() const {
  return watchMarkKeys(store_, cloud_, QStringLiteral("hidden_model"), QStringLiteral("hidden"));
}

QCoro::Task<qint64> HiddenKeysSource::setHidden(QStringList keys, bool hidden, QDateTime time) {
  return store_.hidden.setHidden(std::move(keys), hidden, std::move(time));
}

Feed<QSet<QString>> FavoriteKeysSource::watchFavoriteKeys() const {
  return watchMarkKeys(store_, cloud_, QStringLiteral("favorite_model"),
                       QStringLiteral("favorite"));
}

}  // namespace vellora::views
