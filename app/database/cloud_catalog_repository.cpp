/*
 * Writes cloud catalog records and file fingerprints to the database and looks fingerprints up.
 * Records pass through mediaRow, markRow or albumRow, which flatten a state into a table row, and
 * applyCloudRecords upserts those rows in one transaction. Fingerprints are found by asset id;
 * saving one also hands its content id to the hidden, favourite and album-member rows of the same
 * item. Deleting fingerprints is the exception to the single transaction: it goes slice by slice.
 */
#include "app/database/cloud_catalog_repository.h"

#include "app/database/catalog_json.h"
#include "app/database/chunk_list.h"
#include "app/database/sql_filter.h"

namespace vellora::database {
namespace {

// A finished task, for a method that is no coroutine and has nothing to run.
QCoro::Task<> done() {
  co_return;
}

}  // namespace

CloudMediaModelCompanion CloudCatalogRepository::mediaRow(const CatalogMediaEntry& state) {
  // A record known only from presence entries has no metadata yet: neutral values.
  const CatalogMedia media = state.media.value_or(CatalogMedia{});
  // Tells real metadata from the default record above, whose values would otherwise pass for it.
  const bool known = state.media.has_value();
  CloudMediaModelCompanion row;
  row.contentId = state.contentId;
  // Stored as the member's name, so renaming a member of the enum changes what is written.
  row.kind = core::enumName(known ? media.kind : CloudMediaKind::photo);
  row.takenAt = known ? media.takenAt : 0;
  row.tzOffsetMin = known ? media.tzOffsetMin : std::nullopt;
  row.width = known ? media.width : 0;
  row.height = known ? media.height : 0;
  row.durationMs = known ? media.durationMs : std::nullopt;
  row.mime = known ? media.mime : QString();
  row.name = known ? media.name : QString();
  row.size = known ? media.size : 0;
  row.pairSize = known ? media.pairSize : std::nullopt;
  row.thumb = known ? media.thumb : std::nullopt;
  row.screen = known ? media.screen : std::nullopt;
  // Presence, like the stamp and the deleted flag below, comes from the state itself and is
  // written even when there is no metadata.
  row.presenceJson = encodePresenceJson(state.presence);
  row.trashedAt = known ? media.trashedAt : std::nullopt;
  // Stays null in two cases: no metadata at all, or metadata that names nobody who trashed the
  // item.
  row.trashedBy = known && media.trashedBy
                      ? std::optional<QString>(core::enumName(*media.trashedBy))
                      : std::nullopt;
  row.enc = known ? media.enc : QStringLiteral("none");
  row.hlc = state.hlc;
  row.deleted = state.deleted;
  return row;
}

// The mark's key lands in content_id whatever the entity is.
CloudMarkModelCompanion CloudCatalogRepository::markRow(const QString& entity, const QString& key,
                                                        const CatalogMark& mark) {
  CloudMarkModelCompanion row;
  row.entity = entity;
  row.contentId = key;
  row.hlc = mark.hlc;
  // A mark that is off is still written, with its stamp and present false, rather than removed.
  row.present = mark.present;
  return row;
}

// A deleted album has no details, so its row gets an empty name, no cover and position 0; the
// deleted flag tells it from a real album.
CloudAlbumModelCompanion CloudCatalogRepository::albumRow(const CatalogAlbumEntry& state) {
  CloudAlbumModelCompanion row;
  row.uid = state.uid;
  row.name = state.album ? state.album->name : QString();
  row.coverContentId = state.album ? state.album->coverContentId : std::nullopt;
  row.position = state.album ? state.album->position : 0;
  row.hlc = state.hlc;
  row.deleted = state.deleted;
  return row;
}

// Compares no stamps: each given state is written as it is, so the caller must have merged it with
// the stored one already. If a record occurs twice in a list, the later one stays.
void CloudCatalogRepository::applyCloudRecords(Session& session,
                                               const std::vector<CatalogAlbumEntry>& albums,
                                               const CatalogMarks& marks,
                                               const std::vector<CatalogMediaEntry>& media) {
  session.transaction([&] {
    for (const CatalogMediaEntry& state : media) session.upsert(mediaRow(state));
    for (const auto& [entity, entries] : marks) {
      for (const auto& [key, mark] : entries) session.upsert(markRow(entity, key, mark));
    }
    for (const CatalogAlbumEntry& state : albums) session.upsert(albumRow(state));
  });
}

QCoro::Task<> CloudCatalogRepository::applyCloudRecords(std::vector<CatalogAlbumEntry> albums,
                                                        CatalogMarks marks,
                                                        std::vector<CatalogMediaEntry> media) {
  // The outer list can hold entities whose own lists are empty, such as favorite and hidden with
  // no marks, so testing marks.empty() would start a transaction for nothing.
  bool anyMark = false;
  for (const auto& [entity, entries] : marks) anyMark = anyMark || !entries.empty();
  if (media.empty() && !anyMark && albums.empty()) return done();
  return db_.run([albums = std::move(albums), marks = std::move(marks), media = std::move(media)](
                     Session& s) { applyCloudRecords(s, albums, marks, media); });
}

QCoro::Task<> CloudCatalogRepository::deleteFingerprints(QStringList assetIds) {
  // Chunks are only views, so each slice is copied into a list that its lambda can own. 1100 ids
  // give slices of 500, 500 and 100.
  std::vector<QStringList> slices;
  for (auto chunk : chunkList(assetIds)) slices.emplace_back(chunk.begin(), chunk.end());
  for (const QStringList& slice : slices) {
    auto unit = db_.run([slice](Session& s) {
      const SqlFilter filter = inFilter("asset_id", slice);
      s.execute("DELETE FROM media_fingerprint_model WHERE " + filter.sql, filter.params,
                {QStringLiteral("media_fingerprint_model")});
    });
    // The next slice starts after this one has been answered. If one fails, its error ends the
    // loop, and the slices before it stay deleted.
    co_await std::move(unit);
  }
}

// Keys without a fingerprint are simply missing from the answer, so callers must look for a key
// before they use its value.
QCoro::Task<QHash<QString, QString>> CloudCatalogRepository::contentIdsFor(QStringList itemKeys) {
  itemKeys.removeDuplicates();
  return db_.run([keys = std::move(itemKeys)](Session& s) {
    QHash<QString, QString> found;
    for (auto chunk : chunkList(keys)) {
      const SqlFilter filter = inFilter("asset_id", chunk);
      for (const ResultRow row :
           s.select("SELECT asset_id, content_id FROM media_fingerprint_model WHERE " + filter.sql,
                    filter.params)) {
        found.insert(row.read<QString>(u"asset_id"), row.read<QString>(u"content_id"));
      }
    }
    return found;
  });
}

QCoro::Task<std::optional<MediaFingerprint>> CloudCatalogRepository::queryFingerprint(
    QString assetId) {
  return db_.run([assetId = std::move(assetId)](Session& s) -> std::optional<MediaFingerprint> {
    const auto rows = s.selectRows<MediaFingerprintModelData>(
        "SELECT * FROM media_fingerprint_model WHERE asset_id = ?", {assetId});
    if (rows.empty()) return std::nullopt;
    const MediaFingerprintModelData& r = rows.front();
    // Filled by position, so the order must follow the fields of MediaFingerprint. Swapping
    // neighbours of one type, such as modifiedAt and size, would still compile.
    return MediaFingerprint{r.assetId,       r.modifiedAt, r.size,      r.contentId,
                            r.pairContentId, r.pairSize,   r.computedAt};
  });
}

// Holds the whole table in memory at once, keyed by asset id.
QCoro::Task<QHash<QString, MediaFingerprint>> CloudCatalogRepository::loadMediaFingerprints() {
  return db_.run([](Session& s) {
    QHash<QString, MediaFingerprint> all;
    for (const MediaFingerprintModelData& r :
         s.selectRows<MediaFingerprintModelData>("SELECT * FROM media_fingerprint_model")) {
      all.insert(r.assetId, MediaFingerprint{r.assetId, r.modifiedAt, r.size, r.contentId,
                                             r.pairContentId, r.pairSize, r.computedAt});
    }
    return all;
  });
}

QCoro::Task<> CloudCatalogRepository::saveMediaFingerprint(MediaFingerprint fingerprint) {
  MediaFingerprintModelCompanion row;
  row.assetId = fingerprint.assetId;
  row.modifiedAt = fingerprint.modifiedAt;
  row.size = fingerprint.size;
  row.contentId = fingerprint.contentId;
  row.pairContentId = fingerprint.pairContentId;
  row.pairSize = fingerprint.pairSize;
  row.computedAt = fingerprint.computedAt;
  // The fingerprint and the copies of its content id change together, so no reader finds a new
  // fingerprint beside old ids in the three tables.
  return db_.transaction([row, id = fingerprint.assetId,
                          contentId = fingerprint.contentId](Session& s) {
    s.upsert(row);
    // A placeholder cannot stand for a table name, so the names are joined into the SQL from this
    // fixed list.
    for (const char* table : {"hidden_model", "favorite_model", "album_item_model"}) {
      const QString name = QString::fromLatin1(table);
      // Replaces an older content id too, as after a change of the file, whereas addItems and
      // setFavorites fill only rows that have none. An item without rows in a table changes
      // nothing there.
      s.execute("UPDATE " + std::string(table) + " SET content_id = ? WHERE media_id = ?",
                {contentId, id}, {name});
    }
  });
}

}  // namespace vellora::database
