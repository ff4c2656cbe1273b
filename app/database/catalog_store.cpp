/*
 * Runs the SQL behind albums, favourites, hidden marks and the links of all three to media items.
 * A public method moves its arguments into a lambda and hands it to the database, which calls it
 * with a Session; changes that read before they write do both inside one transaction, so their
 * counts and positions rest on the state they change. Key lists lose their duplicates where the
 * answer is a count, and are cut into chunks before they enter an IN list. The static forms that
 * take a Session do the work of the asynchronous ones and can also run inside a caller's
 * transaction, as pruneCatalogLinks does with both of its steps.
 */
#include "app/database/catalog_store.h"

#include "app/database/album_name_key.h"
#include "app/database/chunk_list.h"
#include "app/database/sql_filter.h"

namespace vellora::database {
namespace {

// Table names for announcing changes and for watching; a statement that writes one of these tables
// without naming it here would not wake the watched queries.
const QString kAlbums = QStringLiteral("album_model");
const QString kAlbumItems = QStringLiteral("album_item_model");
const QString kFavorites = QStringLiteral("favorite_model");
const QString kHidden = QStringLiteral("hidden_model");

// A finished task that carries the value. The methods below are no coroutines themselves, they
// pass on the database's task, so an early answer needs a task of its own.
template <typename T>
QCoro::Task<T> ready(T value) {
  co_return value;
}

QCoro::Task<> nothing() {
  co_return;
}

// Works on its own copy. Without it a key given twice would be counted twice in answers taken from
// a list's size.
QStringList distinct(QStringList keys) {
  keys.removeDuplicates();  // keeps each first occurrence, in order
  return keys;
}

// COUNT answers 0 for an album without members and for an id of no album alike.
qint64 memberCount(Session& s, qint64 albumId) {
  return s.selectValue("SELECT COUNT(media_id) FROM album_item_model WHERE album_id = ?", {albumId})
      .value_or(DbValue(0))
      .toInteger();
}

}  // namespace

// The id settles the order of albums that share a position; reorderAlbums reads in the same order,
// so it starts from what the user of this list sees.
QCoro::Task<std::vector<AlbumModelData>> AlbumRepository::albumRows() {
  return db_.run([](Session& s) {
    return s.selectRows<AlbumModelData>("SELECT * FROM album_model ORDER BY position ASC, id ASC");
  });
}

WatchedQuery<std::vector<AlbumModelData>> AlbumRepository::watchAlbumRows() {
  // Depends on album_model alone: addItems wakes it by writing updated_at, while removeItems,
  // which announces only the member table, does not.
  return db_.watch({kAlbums}, [](Session& s) {
    return s.selectRows<AlbumModelData>("SELECT * FROM album_model ORDER BY position ASC, id ASC");
  });
}

// Content ids are filled for each member row that still has none, in whichever album it is, not
// just for the new keys. A row whose item has no fingerprint keeps NULL and is tried again on the
// next call.
QCoro::Task<qint64> AlbumRepository::addItems(qint64 albumId, QStringList keys, QDateTime time) {
  if (keys.isEmpty()) return ready<qint64>(0);
  return db_.transaction([albumId, keys = distinct(std::move(keys)), time](Session& s) {
    // The inserts skip existing members silently, so the answer is the difference of two counts.
    // With a and b in the album and the keys b and c, the counts are 2 and 3, and the answer is 1.
    const qint64 before = memberCount(s, albumId);
    for (const QString& key : keys) {
      AlbumItemModelCompanion member;
      member.albumId = albumId;
      member.mediaId = key;
      member.addedAt = time;
      s.insert(member, InsertMode::insertOrIgnore);
    }
    // Announces nothing by itself: the inserts beside it announce the table.
    s.execute(
        "UPDATE album_item_model SET content_id = (SELECT content_id FROM media_fingerprint_model "
        "f WHERE "
        "f.asset_id = album_item_model.media_id) WHERE content_id IS NULL");
    // Runs even when each key was already a member, so the answer can be 0 while updated_at still
    // moves.
    s.execute("UPDATE album_model SET updated_at = ? WHERE id = ?", {time, albumId}, {kAlbums});
    return memberCount(s, albumId) - before;
  });
}

QCoro::Task<qint64> AlbumRepository::removeItems(qint64 albumId, QStringList keys) {
  if (keys.isEmpty()) return ready<qint64>(0);
  return db_.transaction([albumId, keys = distinct(std::move(keys))](Session& s) {
    qint64 removed = 0;
    // 1200 keys make three statements of 500, 500 and 200 keys; their row counts add up to the
    // answer.
    for (auto chunk : chunkList(keys)) {
      SqlFilter filter = inFilter("media_id", chunk);
      // The album id must come first, because its placeholder stands before those of the IN list.
      Params params{albumId};
      params.insert(params.end(), filter.params.begin(), filter.params.end());
      removed += s.execute("DELETE FROM album_item_model WHERE album_id = ? AND " + filter.sql,
                           params, {kAlbumItems});
    }
    return removed;
  });
}

QCoro::Task<> AlbumRepository::deleteAlbumWithItems(qint64 albumId) {
  return db_.transaction([albumId](Session& s) {
    // Members go first, so that at no step a member row names an album that is gone.
    s.execute("DELETE FROM album_item_model WHERE album_id = ?", {albumId}, {kAlbumItems});
    s.execute("DELETE FROM album_model WHERE id = ?", {albumId}, {kAlbums});
  });
}

QCoro::Task<qint64> AlbumRepository::createAlbum(QString name, QDateTime time,
                                                 std::optional<QString> uid) {
  // The name is trimmed while it is captured, so the stored name and its key come from the same
  // text.
  return db_.transaction([name = name.trimmed(), time, uid = std::move(uid)](Session& s) {
    const std::optional<DbValue> greatest = s.selectValue("SELECT MAX(position) FROM album_model");
    // MAX over an empty table gives one row holding NULL, hence the second test. Positions 0, 1
    // and 4 give 5: gaps are not filled.
    const qint64 position = greatest && !greatest->isNull() ? greatest->toInteger() + 1 : 0;
    AlbumModelCompanion row =
        AlbumModelCompanion::insert(name, albumNameKey(name), position, time, time);
    row.uid = uid;
    return s.insert(row);
  });
}

// The name and its key have to change together, or the key would go on standing for the old name.
// An id of no album changes nothing and is not reported.
QCoro::Task<> AlbumRepository::renameAlbum(qint64 albumId, QString name, QDateTime time) {
  return db_.run([albumId, name = name.trimmed(), time](Session& s) {
    AlbumModelCompanion change;
    change.name = name;
    change.nameKey = albumNameKey(name);
    change.updatedAt = time;
    s.update(change, "id = ?", {albumId});
  });
}

// With the albums 1, 2, 3, 4 and the given ids 3, 9, 3, 1, the first loop keeps 3 and 1, the
// second appends 2 and 4, and the positions 0 to 3 go to 3, 1, 2, 4.
QCoro::Task<> AlbumRepository::reorderAlbums(std::vector<qint64> albumIds) {
  return db_.transaction([albumIds = std::move(albumIds)](Session& s) {
    std::vector<qint64> present;
    for (const ResultRow row : s.select("SELECT id FROM album_model ORDER BY position ASC, id ASC"))
      present.push_back(row.read<qint64>(u"id"));
    std::vector<qint64> order;
    order.reserve(present.size());
    for (qint64 id : albumIds) {
      const bool known = std::find(present.begin(), present.end(), id) != present.end();
      // Drops ids of no album and repeats; a repeated id would otherwise use up two positions.
      if (known && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
    for (qint64 id : present) {
      if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    }
    // Rewrites the position of each album, moved or not, which also closes gaps left by deleted
    // albums.
    for (std::size_t i = 0; i < order.size(); ++i) {
      s.execute("UPDATE album_model SET position = ? WHERE id = ?", {qint64(i), order[i]},
                {kAlbums});
    }
  });
}

// Stores the key as given, without checking that the item is a member of the album.
QCoro::Task<> AlbumRepository::setCover(qint64 albumId, QString coverKey, QDateTime time) {
  return db_.run([albumId, coverKey = std::move(coverKey), time](Session& s) {
    s.execute("UPDATE album_model SET cover_media_id = ?, updated_at = ? WHERE id = ?",
              {coverKey, time, albumId}, {kAlbums});
  });
}

QCoro::Task<qint64> FavoriteRepository::setFavorites(QStringList keys, bool favorite,
                                                     QDateTime time) {
  if (keys.isEmpty()) return ready<qint64>(0);
  // The return type is spelled out because the literal 0 and size() differ in type, which
  // deduction would reject.
  return db_.transaction([keys = distinct(std::move(keys)), favorite, time](Session& s) -> qint64 {
    QSet<QString> current;
    for (const ResultRow row : s.select("SELECT media_id FROM favorite_model"))
      current.insert(row.read<QString>(u"media_id"));
    QStringList selected;
    for (const QString& key : keys) {
      // One test serves both directions. With only a marked and the keys a and b, marking selects
      // b and unmarking selects a.
      if (current.contains(key) != favorite) selected << key;
    }
    if (selected.isEmpty()) return 0;
    if (favorite) {
      for (const QString& key : selected) {
        FavoriteModelCompanion mark;
        mark.mediaId = key;
        mark.createdAt = time;
        s.insert(mark, InsertMode::insertOrIgnore);
      }
      // Names no table to announce, since the inserts above do that. It also reaches older
      // favourites that still lack a content id.
      s.execute(
          "UPDATE favorite_model SET content_id = (SELECT content_id FROM media_fingerprint_model "
          "f WHERE "
          "f.asset_id = favorite_model.media_id) WHERE content_id IS NULL");
    } else {
      for (auto chunk : chunkList(selected)) {
        const SqlFilter filter = inFilter("media_id", chunk);
        s.execute("DELETE FROM favorite_model WHERE " + filter.sql, filter.params, {kFavorites});
      }
    }
    return selected.size();
  });
}

QSet<QString> HiddenRepository::hiddenKeys(Session& session) {
  QSet<QString> keys;
  session.forEachRow("SELECT media_id FROM hidden_model", {},
                     [&keys](const RowCursor& row) { keys.insert(row.text(0)); });
  return keys;
}

QCoro::Task<QSet<QString>> HiddenRepository::hiddenKeys() {
  return db_.run([](Session& s) { return hiddenKeys(s); });
}

QCoro::Task<qint64> HiddenRepository::setHidden(QStringList keys, bool hidden, QDateTime time) {
  // Duplicates go before the look-up, so changed holds each key once and its size is the answer.
  keys = distinct(std::move(keys));
  if (keys.isEmpty()) return ready<qint64>(0);
  return db_.transaction([keys = std::move(keys), hidden, time](Session& s) -> qint64 {
    QSet<QString> present;
    // Reads just the rows of the given keys, unlike setFavorites, which loads the whole table.
    for (auto chunk : chunkList(keys)) {
      const SqlFilter filter = inFilter("media_id", chunk);
      s.forEachRow("SELECT media_id FROM hidden_model WHERE " + filter.sql, filter.params,
                   [&present](const RowCursor& row) { present.insert(row.text(0)); });
    }
    QStringList changed;
    for (const QString& key : keys) {
      if (present.contains(key) != hidden) changed << key;
    }
    if (changed.isEmpty()) return 0;
    if (hidden) {
      for (const QString& key : changed) {
        HiddenModelCompanion mark;
        mark.mediaId = key;
        mark.createdAt = time;
        s.insert(mark, InsertMode::insertOrIgnore);
      }
    } else {
      for (auto chunk : chunkList(changed)) {
        const SqlFilter filter = inFilter("media_id", chunk);
        s.execute("DELETE FROM hidden_model WHERE " + filter.sql, filter.params, {kHidden});
      }
    }
    return changed.size();
  });
}

// The list keeps the order of reading and the set makes the test for repeats quick; a key that is
// both a favourite and a cover appears once, at its favourite's place.
QStringList MediaKeyRepository::referencedMediaKeys(Session& session) {
  QStringList keys;
  QSet<QString> seen;
  auto collect = [&](std::string_view sql, QStringView column) {
    for (const ResultRow row : session.select(sql)) {
      const QString key = row.read<QString>(column);
      if (!seen.contains(key)) {
        seen.insert(key);
        keys << key;
      }
    }
  };
  collect("SELECT media_id FROM favorite_model", u"media_id");
  collect("SELECT media_id FROM hidden_model", u"media_id");
  collect("SELECT DISTINCT media_id FROM album_item_model", u"media_id");
  // Albums without a cover are left out, as NULL is no key.
  collect("SELECT cover_media_id FROM album_model WHERE cover_media_id IS NOT NULL",
          u"cover_media_id");
  return keys;
}

QCoro::Task<QStringList> MediaKeyRepository::referencedMediaKeys() {
  return db_.run([](Session& s) { return referencedMediaKeys(s); });
}

// The set moves into the predicate, so it lives as long as the transaction that asks it.
QCoro::Task<qint64> MediaKeyRepository::pruneCatalogLinks(QSet<QString> liveKeys) {
  return pruneCatalogLinks(
      [liveKeys = std::move(liveKeys)](const QString& key) { return liveKeys.contains(key); });
}

QCoro::Task<qint64> MediaKeyRepository::pruneCatalogLinks(
    std::function<bool(const QString&)> isLive) {
  // Reading and purging share a transaction, so no link can change between the two. The predicate
  // is asked once for each distinct local key.
  return db_.transaction([isLive = std::move(isLive)](Session& s) -> qint64 {
    QStringList gone;
    for (const QString& key : referencedMediaKeys(s)) {
      // Cloud keys are not the library's to prune.
      if (!key.startsWith(u"c:") && !isLive(key)) gone << key;
    }
    purgeCatalogLinks(s, gone);
    // Counts keys, not rows: one key that is a favourite and sits in two albums counts as 1.
    return gone.size();
  });
}

void MediaKeyRepository::purgeCatalogLinks(Session& session, const QStringList& keys) {
  if (keys.isEmpty()) return;
  const QStringList unique = distinct(keys);
  // Needed for callers that come through run and have no transaction open; pruneCatalogLinks calls
  // this inside its own.
  session.transaction([&] {
    for (auto chunk : chunkList(unique)) {
      const SqlFilter media = inFilter("media_id", chunk);
      session.execute("DELETE FROM favorite_model WHERE " + media.sql, media.params, {kFavorites});
      session.execute("DELETE FROM hidden_model WHERE " + media.sql, media.params, {kHidden});
      session.execute("DELETE FROM album_item_model WHERE " + media.sql, media.params,
                      {kAlbumItems});
      // The column name is part of the filter's SQL, so covers need a second filter over the same
      // chunk.
      const SqlFilter cover = inFilter("cover_media_id", chunk);
      session.execute("UPDATE album_model SET cover_media_id = NULL WHERE " + cover.sql,
                      cover.params, {kAlbums});
    }
  });
}

QCoro::Task<> MediaKeyRepository::purgeCatalogLinks(QStringList keys) {
  if (keys.isEmpty()) return nothing();
  return db_.run([keys = std::move(keys)](Session& s) { purgeCatalogLinks(s, keys); });
}

}  // namespace vellora::database
