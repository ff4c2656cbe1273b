/*
 * Reads the mirror tables of media, marks and albums into one CatalogSnapshot, and empties them.
 * The overloads on a Session do the work; those on a CatalogDatabase pass it to db.run. Deleted
 * rows are loaded too, without their content, so their clocks stay in the snapshot.
 */
#include "app/backup/catalog/catalog_mirror.h"

#include "app/database/catalog_json.h"
#include "app/database/json_reader.h"
#include "app/database/tables/catalog_tables.h"

namespace vellora::backup {
namespace {

database::PresenceMap mirrorPresenceOf(const QString& json) {
  try {
    return database::decodePresenceJson(json);
  } catch (const database::JsonFormatException&) {
    // Presence text that does not parse counts as empty, so one bad row does not stop the whole
    // load.
    return {};
  }
}

CatalogMediaEntry mirrorMediaEntryOf(const database::CloudMediaModelData& row) {
  CatalogMediaEntry entry{row.contentId, std::nullopt, row.hlc, row.deleted,
                          mirrorPresenceOf(row.presenceJson)};
  // Without a clock, or when deleted, the entry has no media; its content id, clock, deleted flag
  // and presence are still handed on.
  if (row.hlc.isEmpty() || row.deleted) return entry;
  database::CatalogMedia media;
  media.kind = core::enumFromName<database::CloudMediaKind>(row.kind).value_or(
      database::CloudMediaKind::photo);
  media.takenAt = row.takenAt;
  media.tzOffsetMin = row.tzOffsetMin;
  media.width = row.width;
  media.height = row.height;
  media.durationMs = row.durationMs;
  media.mime = row.mime;
  media.name = row.name;
  media.size = row.size;
  media.pairSize = row.pairSize;
  media.thumb = row.thumb;
  media.screen = row.screen;
  media.trashedAt = row.trashedAt;
  // A name that is not known leaves trashedBy unset, while an unknown kind above becomes a photo.
  if (row.trashedBy) media.trashedBy = core::enumFromName<database::TrashedBy>(*row.trashedBy);
  media.enc = row.enc;
  entry.media = std::move(media);
  return entry;
}

}  // namespace

CatalogSnapshot loadCatalogSnapshot(database::Session& session) {
  QMap<QString, CatalogMediaEntry> media;
  for (const auto& row :
       session.selectRows<database::CloudMediaModelData>("SELECT * FROM cloud_media_model")) {
    media.insert(row.contentId, mirrorMediaEntryOf(row));
  }
  QMap<QString, CatalogMarkMap> marks;
  for (const auto& row :
       session.selectRows<database::CloudMarkModelData>("SELECT * FROM cloud_mark_model")) {
    // Grouped by entity, then by content id; the first row of an entity creates its inner map. A
    // row with present false is kept with its clock.
    marks[row.entity].insert(row.contentId, {row.hlc, row.present});
  }
  QMap<QString, CatalogAlbumEntry> albums;
  for (const auto& row :
       session.selectRows<database::CloudAlbumModelData>("SELECT * FROM cloud_album_model")) {
    std::optional<database::CatalogAlbum> album;
    if (!row.deleted) album = database::CatalogAlbum{row.name, row.coverContentId, row.position};
    albums.insert(row.uid, {row.uid, row.hlc, std::move(album), row.deleted});
  }
  return CatalogSnapshot::of(std::move(media), std::move(albums), std::move(marks));
}

QCoro::Task<CatalogSnapshot> loadCatalogSnapshot(database::CatalogDatabase& db) {
  return db.run([](database::Session& s) { return loadCatalogSnapshot(s); });
}

void clearCloudCatalog(database::Session& session) {
  session.transaction([&] {
    const QString tables[] = {"cloud_media_model", "cloud_mark_model", "cloud_album_model",
                              "catalog_state_model"};
    for (const QString& table : tables) {
      // SQL takes no bound parameter for a table name, so it is joined into the statement; the
      // names come from the fixed list above.
      session.execute(("DELETE FROM " + table).toStdString(), {}, {table});
    }
  });
}

QCoro::Task<> clearCloudCatalog(database::CatalogDatabase& db) {
  return db.run([](database::Session& s) { clearCloudCatalog(s); });
}

}  // namespace vellora::backup
