// The views' album and favourite writes while the catalog is bound to the cloud: each one
// writes the catalog database, then hands the catalog entries that tell the other devices to
// albumChangeSliceWait, as one operation of the tracker's chain.

#include "app/backup/albums/album_change_tracker.h"

#include "app/backup/catalog/catalog_payloads.h"
#include "app/library/random_hex_id.h"
#include "app/views/data/item_keys.h"

#include <QSet>

#include <algorithm>

namespace vellora::backup {
namespace {

// These names must stay equal to the ones the reconcile uses, since both sides file their entries
// and look up marks under them.
const QString kWritesAlbum = QStringLiteral("album");
const QString kWritesAlbumItem = QStringLiteral("album_item");
const QString kWritesFavorite = QStringLiteral("favorite");

// Keeps the first of equal keys and their order; a key given twice would otherwise be counted
// twice in the numbers the writes answer.
QStringList distinctWriteKeys(QStringList keys) {
  keys.removeDuplicates();
  return keys;
}

// Leaves out the items known only by a cloud key, which have no file in the library.
QStringList writeLocalKeys(const QStringList& keys) {
  QStringList local;
  for (const QString& key : keys) {
    if (!views::isCloudKey(key)) local << key;
  }
  return local;
}

// A removed favourite or member can still have a mark, with present false; that counts as absent,
// just as a missing mark does.
bool writeMarkPresent(const CatalogMarkMap& marks, const QString& key) {
  const auto found = marks.constFind(key);
  return found != marks.cend() && found->present;
}

// The pointer leads into `albums` and holds only while that vector is neither changed nor
// destroyed.
const views::Album* writeAlbumWithId(const std::vector<views::Album>& albums, qint64 id) {
  const auto found = std::find_if(albums.cbegin(), albums.cend(),
                                  [id](const views::Album& album) { return album.id == id; });
  return found == albums.cend() ? nullptr : &*found;
}

}  // namespace

// Library keys are looked up in the store, and a cloud key gives its own id. A key with no id from
// either is left out of the map, which callers read as content not known yet. `keys` is taken by
// value because the coroutine needs it after its first wait.
QCoro::Task<QHash<QString, QString>> AlbumChangeTracker::contentIdsOfKeys(QStringList keys) {
  auto finding = store_.cloud.contentIdsFor(writeLocalKeys(keys));
  QHash<QString, QString> ids = co_await finding;
  for (const QString& key : keys) {
    if (const std::optional<QString> id = views::cloudIdOfKey(key)) ids.insert(key, *id);
  }
  co_return ids;
}

std::optional<QString> AlbumChangeTracker::AlbumMembers::memberKey(const QString& key) const {
  // Without an album uid or a content id the catalog cannot name the membership. The empty answer
  // makes inCloud false and keeps the callers from making an entry for it.
  if (!uid || !contentIds.contains(key)) return std::nullopt;
  return *uid + u':' + contentIds.value(key);
}

bool AlbumChangeTracker::AlbumMembers::inCloud(const std::optional<QString>& memberKey) const {
  return memberKey && writeMarkPresent(marks, *memberKey);
}

QCoro::Task<AlbumChangeTracker::AlbumMembers> AlbumChangeTracker::membersOf(
    qint64 albumId, std::optional<QString> uid, QStringList keys) {
  AlbumMembers members;
  members.uid = std::move(uid);
  auto identifying = contentIdsOfKeys(keys);
  members.contentIds = co_await identifying;
  auto reading = store_.albums.albumKeys(albumId);
  members.inAlbum = co_await reading;
  // Read after the awaits, so that the marks are as fresh as they can be when the caller compares.
  // With no member marks in the catalog value() answers an empty map.
  members.marks = uploader_.snapshot().marks().value(kWritesAlbumItem);
  co_return members;
}

// Runs after the local write and reads the rows back, so an entry carries the album's whole
// present state (name, cover, position) and not just the field that changed.
QCoro::Task<> AlbumChangeTracker::recordAlbumChange(std::vector<qint64> albumIds) {
  if (!isCloudBound() || albumIds.empty()) co_return;
  auto loading = views::loadAlbums(store_.albums);
  const std::vector<views::Album> albums = co_await loading;
  std::vector<views::Album> chosen;
  QStringList coverKeys;
  for (qint64 id : albumIds) {
    const views::Album* album = writeAlbumWithId(albums, id);
    if (!album || writeAlbumWithId(chosen, id)) continue;  // gone meanwhile, or asked twice
    chosen.push_back(*album);
    if (album->coverKey && !views::isCloudKey(*album->coverKey)) coverKeys << *album->coverKey;
  }
  if (chosen.empty()) co_return;
  auto finding = store_.cloud.contentIdsFor(coverKeys);
  const QHash<QString, QString> covers = co_await finding;
  std::vector<database::AlbumCloudStamp> stamps;
  std::vector<CatalogEntry> entries;
  for (const views::Album& album : chosen) {
    // The uid is the album's identity in the catalog: a new one for an album that has one would
    // make it a second album there.
    const QString uid = album.uid ? *album.uid : newUid();
    std::optional<QString> cover;
    if (album.coverKey) {
      cover = views::cloudIdOfKey(*album.coverKey);
      // A cover whose file has no content id yet is sent as no cover. Once the id is known, a
      // reconcile finds the difference from the cloud and puts the album again.
      if (!cover && covers.contains(*album.coverKey)) cover = covers.value(*album.coverKey);
    }
    // The row and the entry get the same stamp, so that a later reconcile sees them as one
    // version.
    const QString hlc = api_.nextHlc();
    stamps.push_back({album.id, uid, hlc});
    const database::CatalogAlbum payload{album.name, cover, album.position};
    entries.push_back(
        {database::CatalogOp::put, kWritesAlbum, uid, hlc, catalogAlbumToJson(payload), {}, {}});
  }
  // Stored before the entries are sent. If the sending fails, the row is left with a stamp newer
  // than the cloud's, so the next reconcile keeps the local values and makes the put again.
  auto stamping = store_.albums.setCloudStamps(std::move(stamps));
  co_await stamping;
  auto sending = albumChangeSliceWait(std::move(entries));
  co_await sending;
}

QCoro::Task<qint64> AlbumChangeTracker::createAlbum(QString name, QDateTime time) {
  // The lambda holds copies and the InChain coroutine takes its parameters by value, so nothing
  // refers to the caller's arguments while the operation waits its turn. The other queued writes
  // have the same shape.
  return serialized<qint64>([this, name, time] { return createInChain(name, time); });
}

QCoro::Task<qint64> AlbumChangeTracker::createInChain(QString name, QDateTime time) {
  // The uid is given at creation, so recordAlbumChange has only the stamp and the entry to add.
  auto creating = store_.albums.createAlbum(std::move(name), std::move(time), newUid());
  const qint64 id = co_await creating;
  auto recording = recordAlbumChange({id});
  co_await recording;
  co_return id;
}

QCoro::Task<> AlbumChangeTracker::renameAlbum(qint64 albumId, QString name, QDateTime time) {
  return serialized<void>(
      [this, albumId, name, time] { return renameInChain(albumId, name, time); });
}

QCoro::Task<> AlbumChangeTracker::renameInChain(qint64 albumId, QString name, QDateTime time) {
  // If the rename throws, the coroutine ends here and no entry is made for a name the table does
  // not hold.
  auto renaming = store_.albums.renameAlbum(albumId, std::move(name), std::move(time));
  co_await renaming;
  auto recording = recordAlbumChange({albumId});
  co_await recording;
}

QCoro::Task<> AlbumChangeTracker::setCover(qint64 albumId, QString coverKey, QDateTime time) {
  return serialized<void>(
      [this, albumId, coverKey, time] { return setCoverInChain(albumId, coverKey, time); });
}

QCoro::Task<> AlbumChangeTracker::setCoverInChain(qint64 albumId, QString coverKey,
                                                  QDateTime time) {
  auto setting = store_.albums.setCover(albumId, std::move(coverKey), std::move(time));
  co_await setting;
  // The cover key names an item on this computer; recording turns it into the content id that
  // other devices can use.
  auto recording = recordAlbumChange({albumId});
  co_await recording;
}

QCoro::Task<> AlbumChangeTracker::reorderAlbums(std::vector<qint64> albumIds) {
  return serialized<void>([this, albumIds] { return reorderInChain(albumIds); });
}

QCoro::Task<> AlbumChangeTracker::reorderInChain(std::vector<qint64> albumIds) {
  // Positions are compared before and after the write, so that albums which stay in place keep
  // their stamp. If A0 B1 C2 becomes A0 C1 B2, only B and C are recorded; if nothing moved, the
  // list is empty and recordAlbumChange returns at once.
  auto before = views::loadAlbums(store_.albums);
  const std::vector<views::Album> noted = co_await before;
  auto reordering = store_.albums.reorderAlbums(std::move(albumIds));
  co_await reordering;
  auto after = views::loadAlbums(store_.albums);
  const std::vector<views::Album> now = co_await after;
  std::vector<qint64> moved;
  for (const views::Album& album : now) {
    const views::Album* was = writeAlbumWithId(noted, album.id);
    if (was && was->position != album.position) moved.push_back(album.id);
  }
  auto recording = recordAlbumChange(std::move(moved));
  co_await recording;
}

QCoro::Task<> AlbumChangeTracker::deleteAlbum(qint64 albumId) {
  return serialized<void>([this, albumId] { return deleteInChain(albumId); });
}

QCoro::Task<> AlbumChangeTracker::deleteInChain(qint64 albumId) {
  // Read before the deletion, because the uid the cloud needs goes away with the row.
  auto finding = store_.albums.findAlbum(albumId);
  const std::optional<database::AlbumModelData> album = co_await finding;
  auto deleting = store_.albums.deleteAlbumWithItems(albumId);
  co_await deleting;
  // An album without a uid was never put in the catalog, so there is nothing to delete there.
  if (!album || !album->uid) co_return;
  // Its members are not tombstoned one by one: a base drops the marks of deleted albums.
  std::vector<CatalogEntry> entries{
      {database::CatalogOp::del, kWritesAlbum, *album->uid, api_.nextHlc(), {}, {}, {}}};
  auto sending = albumChangeSliceWait(std::move(entries));
  co_await sending;
}

QCoro::Task<qint64> AlbumChangeTracker::addItems(qint64 albumId, QStringList keys, QDateTime time) {
  return serialized<qint64>(
      [this, albumId, keys, time] { return addItemsInChain(albumId, keys, time); });
}

QCoro::Task<qint64> AlbumChangeTracker::addItemsInChain(qint64 albumId, QStringList keys,
                                                        QDateTime time) {
  keys = distinctWriteKeys(std::move(keys));
  // Stays empty when the album is gone or the catalog is not bound. No member keys can then be
  // formed, so the rest of the method works on the local table alone.
  std::optional<QString> uid;
  auto loading = views::loadAlbums(store_.albums);
  const std::vector<views::Album> albums = co_await loading;
  const views::Album* album = writeAlbumWithId(albums, albumId);
  if (album && isCloudBound()) {
    uid = album->uid;
    if (!uid) {
      // The album gets its uid by being recorded first.
      auto recording = recordAlbumChange({albumId});
      co_await recording;
      // `album` was read before the recording and still has no uid, so the row is read again.
      auto finding = store_.albums.findAlbum(albumId);
      const std::optional<database::AlbumModelData> recorded = co_await finding;
      if (recorded) uid = recorded->uid;
    }
  }
  auto reading = membersOf(albumId, uid, keys);
  const AlbumMembers members = co_await reading;
  qint64 added = 0;
  QSet<QString> handled;
  std::vector<CatalogEntry> entries;
  // Counting and sending are separate decisions. Two new files a and b with the same content c1,
  // added to album u1, count as 2 but make one entry, "u1:c1". A file already in the local album
  // but absent from the cloud counts 0 and still makes an entry.
  for (const QString& key : keys) {
    const std::optional<QString> memberKey = members.memberKey(key);
    const bool inCloud = members.inCloud(memberKey);
    // The last condition keeps out a cloud key that has no member key: it gets neither a row nor
    // an entry, so it was not added.
    if (!members.inAlbum.contains(key) && !inCloud && (memberKey || !views::isCloudKey(key))) {
      ++added;
    }
    if (memberKey && !inCloud && !handled.contains(*memberKey)) {
      handled.insert(*memberKey);
      entries.push_back({database::CatalogOp::put,
                         kWritesAlbumItem,
                         *memberKey,
                         api_.nextHlc(),
                         kit::JsonObject(),
                         {},
                         {}});
    }
  }
  // Cloud-only items are members only through the catalog.
  const QStringList local = writeLocalKeys(keys);
  // Library items get their row even when the cloud already has the membership; `added` does not
  // count those.
  if (!local.isEmpty()) {
    auto adding = store_.albums.addItems(albumId, local, time);
    co_await adding;
  }
  auto sending = albumChangeSliceWait(std::move(entries));
  co_await sending;
  co_return added;
}

QCoro::Task<qint64> AlbumChangeTracker::removeItems(qint64 albumId, QStringList keys) {
  return serialized<qint64>([this, albumId, keys] { return removeItemsInChain(albumId, keys); });
}

QCoro::Task<qint64> AlbumChangeTracker::removeItemsInChain(qint64 albumId, QStringList keys) {
  keys = distinctWriteKeys(std::move(keys));
  auto finding = store_.albums.findAlbum(albumId);
  const std::optional<database::AlbumModelData> album = co_await finding;
  const std::optional<QString> uid = album ? album->uid : std::nullopt;
  auto reading = membersOf(albumId, uid, keys);
  const AlbumMembers members = co_await reading;
  qint64 removed = 0;
  QSet<QString> handled;
  std::vector<CatalogEntry> entries;
  for (const QString& key : keys) {
    const std::optional<QString> memberKey = members.memberKey(key);
    const bool inCloud = members.inCloud(memberKey);
    // Being a member on either side is enough to count, as a cloud-only item may have no row here.
    if (members.inAlbum.contains(key) || inCloud) ++removed;
    // A membership the cloud does not hold needs no deletion entry. inCloud is true only when
    // memberKey has a value, so reading it here is valid.
    if (inCloud && !handled.contains(*memberKey)) {
      handled.insert(*memberKey);
      entries.push_back(
          {database::CatalogOp::del, kWritesAlbumItem, *memberKey, api_.nextHlc(), {}, {}, {}});
    }
  }
  // Gets the cloud keys too, unlike addItems: member rows can carry a cloud key, and they must go
  // as well.
  auto removing = store_.albums.removeItems(albumId, keys);
  co_await removing;
  auto sending = albumChangeSliceWait(std::move(entries));
  co_await sending;
  co_return removed;
}

QCoro::Task<qint64> AlbumChangeTracker::setFavorites(QStringList keys, bool favorite,
                                                     QDateTime time) {
  return addFavorites(std::move(keys), favorite, std::move(time));
}

QCoro::Task<qint64> AlbumChangeTracker::addFavorites(QStringList keys, bool favorite,
                                                     QDateTime time) {
  return serialized<qint64>(
      [this, keys, favorite, time] { return setFavoritesInChain(keys, favorite, time); });
}

// Serves both directions: `favorite` is the state wanted, and table and cloud are each compared
// with it. The answer counts the keys whose state changes, not the rows or entries written.
QCoro::Task<qint64> AlbumChangeTracker::setFavoritesInChain(QStringList keys, bool favorite,
                                                            QDateTime time) {
  keys = distinctWriteKeys(std::move(keys));
  auto identifying = contentIdsOfKeys(keys);
  const QHash<QString, QString> contentIds = co_await identifying;
  auto reading = store_.favorites.favoriteKeys();
  const QSet<QString> existing = co_await reading;
  const CatalogMarkMap marks = uploader_.snapshot().marks().value(kWritesFavorite);
  qint64 changed = 0;
  QSet<QString> handled;
  std::vector<CatalogEntry> entries;
  for (const QString& key : keys) {
    // Without a content id only the local row is written; the reconcile sends the favourite once
    // its row has one.
    const bool known = contentIds.contains(key);
    const QString contentId = contentIds.value(key);
    const bool cloudHas = known && writeMarkPresent(marks, contentId);
    // The item counts as a favourite if either side says so. Setting one that only the cloud has
    // gives true != true, so it is not counted; clearing one that only the table has gives true !=
    // false and is counted, though the cloud needs no entry.
    if ((existing.contains(key) || cloudHas) != favorite) ++changed;
    if (known && cloudHas != favorite && !handled.contains(contentId)) {
      handled.insert(contentId);
      // A put carries an empty object, a deletion no data at all.
      std::optional<kit::JsonObject> data;
      if (favorite) data = kit::JsonObject();
      entries.push_back({favorite ? database::CatalogOp::put : database::CatalogOp::del,
                         kWritesFavorite,
                         contentId,
                         api_.nextHlc(),
                         data,
                         {},
                         {}});
    }
  }
  const QStringList local = writeLocalKeys(keys);
  // A favourite that exists only in the cloud is kept by its catalog mark alone, so a call with
  // nothing but cloud keys leaves the table untouched.
  if (!local.isEmpty()) {
    auto writing = store_.favorites.setFavorites(local, favorite, time);
    co_await writing;
  }
  auto sending = albumChangeSliceWait(std::move(entries));
  co_await sending;
  co_return changed;
}

}  // namespace vellora::backup
