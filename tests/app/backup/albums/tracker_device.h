#pragma once

// One computer of an album-tracker test: its own catalog file in a folder, its sync clock and
// media client, its change uploader, a library listing the test fills, the album change
// tracker and the views' catalog writer over them. The HTTP client, the session, the object
// transport and the timers are the test's (shared between computers).

#include "app/backup/albums/album_change_tracker.h"
#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/catalog/catalog_delta_encoder.h"
#include "app/backup/catalog/catalog_payloads.h"
#include "app/database/catalog_store.h"
#include "app/views/albums/catalog_writer.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <QRandomGenerator>
#include <QStringList>

#include <memory>
#include <vector>

namespace vellora::testing {

// The library index as a test sets it: every key given, newest first, loaded.
class ListedLibrary final : public views::LocalListing {
 public:
  const library::LibraryIndexState& state() const override { return state_; }
  core::Stream<library::LibraryIndexState> states() const override { return states_.stream(); }

  void add(const QString& key) {
    keys_ << key;
    std::vector<library::MediaEntry> items;
    qint64 second = 1'700'000'000;
    for (const QString& each : keys_) {
      library::MediaEntry::Fields fields;
      fields.key = each;
      fields.takenTime = QDateTime::fromSecsSinceEpoch(second--);
      fields.name = each.mid(2) + ".jpg";
      items.emplace_back(fields);
    }
    state_ = library::LibraryIndexState(library::IndexItemList(std::move(items)),
                                        library::MediaAccess::authorized, true);
    states_.publish(state_);
  }

 private:
  QStringList keys_;
  library::LibraryIndexState state_;
  core::Publisher<library::LibraryIndexState> states_;
};

struct TrackerDevice {
  TrackerDevice(const QString& folder, cloud::SyncHttpClient& http,
                backup::MediaSessionAccess& access, backup::ObjectTransferClient& transfers,
                kit::ManualTimerScheduler& timers, core::ManualClock& wall, quint32 seed)
      : db(database::testing::deviceCatalogConnection(folder)),
        store(db),
        hlc(wall),
        api(http, access, hlc, wall, deltas),
        random(seed),
        uploader(api, db, transfers, timers, random),
        tracker(uploader, api, store, library, timers, backup::AlbumChangeTracker::kSyncDelayMs,
                &random),
        writer(store, tracker) {}

  void bind(const QString& account) {
    await(uploader.bind(account));
    tracker.bind(account);
  }
  // A library file of that content: its fingerprint and its place in the listing.
  void addFile(const QString& key, const QString& contentId) {
    await(store.cloud.saveMediaFingerprint({key, 1, 2, contentId, {}, {}, 3}));
    library.add(key);
  }
  // Waits for everything queued on the tracker's chain.
  void settle() {
    await(tracker.serialized<void>([]() -> QCoro::Task<> { co_return; }));
  }
  qint64 albumId(const QString& name) {
    for (const database::AlbumModelData& row : await(store.albums.albumRows())) {
      if (row.name == name) return row.id;
    }
    ADD_FAILURE() << "no album " << name.toStdString();
    return -1;
  }
  // "name|position|cover" in album order.
  QStringList albums() {
    QStringList out;
    for (const database::AlbumModelData& row : await(store.albums.albumRows())) {
      out << QStringLiteral("%1|%2|%3")
                 .arg(row.name)
                 .arg(row.position)
                 .arg(row.coverMediaId.value_or(QStringLiteral("-")));
    }
    return out;
  }
  // "album name:item key", sorted.
  QStringList members() {
    QHash<qint64, QString> names;
    for (const database::AlbumModelData& row : await(store.albums.albumRows()))
      names.insert(row.id, row.name);
    QStringList out;
    for (const database::AlbumItemModelData& row : await(store.albums.albumItemRows()))
      out << names.value(row.albumId) + u':' + row.mediaId;
    out.sort();
    return out;
  }
  QStringList favorites() {
    QStringList out = await(store.favorites.favoriteKeys()).values();
    out.sort();
    return out;
  }
  // "op entity key" of each pending entry, in order.
  QStringList pending() const {
    QStringList out;
    for (const database::CatalogEntry& entry : uploader.state().pendingChanges)
      out << QStringLiteral("%1 %2 %3").arg(core::enumName(entry.op), entry.entity, entry.key);
    return out;
  }

  database::CatalogDatabase db;
  database::CatalogStore store;
  sync::HybridLogicalClock hlc;
  backup::CatalogDeltaEncoder deltas;
  backup::MediaApi api;
  QRandomGenerator random;
  backup::CatalogChangeUploader uploader;
  ListedLibrary library;
  backup::AlbumChangeTracker tracker;
  views::CatalogWriter writer;
};

// Catalog entries as other computers write them.
inline QString stampAt(qint64 ms, int counter = 0) {
  return QStringLiteral("%1-%2-%3")
      .arg(ms, 13, 10, QChar(u'0'))
      .arg(counter, 4, 16, QChar(u'0'))
      .arg(QString(32, u'e'));
}
inline database::CatalogEntry markEntry(bool put, const QString& entity, const QString& key,
                                        const QString& hlc) {
  if (put) return {database::CatalogOp::put, entity, key, hlc, kit::JsonObject(), {}, {}};
  return {database::CatalogOp::del, entity, key, hlc, {}, {}, {}};
}
inline database::CatalogEntry albumPut(const QString& uid, const QString& hlc, const QString& name,
                                       qint64 position, std::optional<QString> cover = {}) {
  return {database::CatalogOp::put,
          "album",
          uid,
          hlc,
          backup::catalogAlbumToJson({name, std::move(cover), position}),
          {},
          {}};
}
inline database::CatalogEntry albumDel(const QString& uid, const QString& hlc) {
  return {database::CatalogOp::del, "album", uid, hlc, {}, {}, {}};
}

}  // namespace vellora::testing
