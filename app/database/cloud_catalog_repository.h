#pragma once

#include "app/database/catalog_repository_base.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::database {

// The part of the catalog store over the backup and cloud tables: media_fingerprint_model,
// backup_queue_model, cloud_media_model, cloud_mark_model, cloud_album_model and
// catalog_state_model. Same contract as the other parts (CatalogRepositoryBase); nothing is
// caught or logged here.
class CloudCatalogRepository : public CatalogRepositoryBase {
 public:
  using CatalogRepositoryBase::CatalogRepositoryBase;

  // Stores the changed records of the account's cloud catalog in the mirror: one upsert per
  // media state (cloud_media_model), then per mark (cloud_mark_model, entity by entity),
  // then per album (cloud_album_model), all in one transaction (or the caller's). A
  // conflicting row takes every written value, so applying the same records again changes
  // nothing. All inputs empty: completes without touching the database. Any failure rolls
  // everything back.
  QCoro::Task<> applyCloudRecords(std::vector<CatalogAlbumEntry> albums, CatalogMarks marks,
                                  std::vector<CatalogMediaEntry> media);
  static void applyCloudRecords(Session& session, const std::vector<CatalogAlbumEntry>& albums,
                                const CatalogMarks& marks,
                                const std::vector<CatalogMediaEntry>& media);

  // Deletes the fingerprints of the items, 500 ids to a statement, each statement on its
  // own (no transaction: other work may run between them). Stops at the first failing
  // statement; the ones before stay done.
  QCoro::Task<> deleteFingerprints(QStringList assetIds);

  // The content id of each key that has a fingerprint (keys without one are left out); asks
  // 500 keys per query.
  QCoro::Task<QHash<QString, QString>> contentIdsFor(QStringList itemKeys);

  // The library items of each content id that has a fingerprint (ids without one are left
  // out), each list in asset id order (album_sync_store.cpp).
  QCoro::Task<QHash<QString, QStringList>> assetIdsByContentId(QSet<QString> contentIds);

  // The fingerprint of one library item, or none.
  QCoro::Task<std::optional<MediaFingerprint>> queryFingerprint(QString assetId);

  // Every stored fingerprint by asset id.
  QCoro::Task<QHash<QString, MediaFingerprint>> loadMediaFingerprints();

  // In one transaction: the fingerprint row inserted or replaced whole, then its content id set
  // on every hidden_model, favorite_model and album_item_model row of that media id, so marks
  // and album items of a local item learn its content id as soon as it is known.
  QCoro::Task<> saveMediaFingerprint(MediaFingerprint fingerprint);

  // The rows written for each input (every column present but rowid).
  static CloudMediaModelCompanion mediaRow(const CatalogMediaEntry& state);
  static CloudMarkModelCompanion markRow(const QString& entity, const QString& key,
                                         const CatalogMark& mark);
  static CloudAlbumModelCompanion albumRow(const CatalogAlbumEntry& state);
};

}  // namespace vellora::database
