/*
 * Compares the local favourites, albums and members with a catalog snapshot and works out what
 * each side lacks, without reading or writing any store, which lets it run on a pool thread.
 * contentIdsNeededBy comes first: it names the content the caller must match to library items.
 * reconcileAlbums then decides, taking stamps and uids from the caller's callbacks. Conflicts
 * between albums go to the greater stamp; for favourites and members the time of the cloud's
 * removal is set against the time the local row was made.
 */
#include "app/backup/albums/album_reconciliation.h"

#include "app/backup/catalog/catalog_payloads.h"
#include "app/database/album_name_key.h"
#include "app/views/albums/album_names.h"
#include "app/views/data/item_keys.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace vellora::backup {
namespace {

const QString kReconcileFavorite = QStringLiteral("favorite");
const QString kReconcileAlbum = QStringLiteral("album");
const QString kReconcileAlbumItem = QStringLiteral("album_item");

// A stamp that hlcMillis cannot read gives the start of 1970.
QDateTime reconcileStampTime(const QString& hlc) {
  return QDateTime::fromMSecsSinceEpoch(hlcMillis(hlc), Qt::UTC);
}

CatalogEntry reconcilePut(const QString& entity, const QString& key, const QString& hlc,
                          kit::JsonObject data = {}) {
  return {database::CatalogOp::put, entity, key, hlc, std::move(data), {}, {}};
}

// Spaces around a name do not tell albums apart: "Trip" and " Trip " have the same key.
QString reconcileNameKey(const QString& name) {
  return database::foldNameKey(name.trimmed());
}

// One album as the reconcile works it out: a local row (with its id), or an album only the
// cloud has.
struct AlbumWork {
  // Points into the input's albums, which must outlive the work; null for an album only the cloud
  // has.
  const views::Album* row = nullptr;
  QString uid;
  std::optional<QString> hlc;
  QString name;
  std::optional<QString> coverContentId;
  std::optional<QString> coverKey;
  qint64 position = 0;
  // False when the uid was made in this run, so that record writes it to the row even if nothing
  // else changed.
  bool hadUid = true;
  // The cloud needs this album's state: record gives it a new stamp and a put.
  bool dirty = false;
};

class AlbumReconciler {
 public:
  AlbumReconciler(const AlbumReconcileInputs& in, const std::function<QString()>& nextStamp,
                  const std::function<QString()>& newUid)
      : in_(in),
        nextStamp_(nextStamp),
        newUid_(newUid),
        favoriteMarks_(in.snapshot.marks().value(kReconcileFavorite)),
        itemMarks_(in.snapshot.marks().value(kReconcileAlbumItem)) {}

  // The order matters: albumItems needs the uids and the deletions that albums works out. The
  // result is moved out, so one object serves one run.
  AlbumReconciliation run() {
    favourites();
    albums();
    albumItems();
    std::sort(out_.albumIdsToDelete.begin(), out_.albumIdsToDelete.end());
    return std::move(out_);
  }

 private:
  void favourites() {
    QSet<QString> localKeys;
    QSet<QString> sent;
    for (const database::FavoriteModelData& row : in_.favorites) {
      // Noted before the hash check, so that a row still waiting for its hash is not added a
      // second time by the loop over the marks.
      localKeys.insert(row.mediaId);
      // Rows wait for their file's hash before they take part.
      if (!row.contentId) continue;
      const QString& contentId = *row.contentId;
      const auto mark = favoriteMarks_.constFind(contentId);
      if (mark != favoriteMarks_.cend() && mark->present) continue;
      // The mark says removed, and a tie goes to the cloud: with a removal at 5000 ms, a row made
      // at 4000 or 5000 is removed here, while one made at 6000 is a new favourite and is put
      // again.
      if (mark != favoriteMarks_.cend() &&
          hlcMillis(mark->hlc) >= row.createdAt.toMSecsSinceEpoch()) {
        out_.favouritesToRemove << row.mediaId;  // removed in the cloud after it was made here
        continue;
      }
      // Several files can share content; the cloud gets one entry for them all.
      if (sent.contains(contentId)) continue;
      sent.insert(contentId);
      out_.entries.push_back(reconcilePut(kReconcileFavorite, contentId, nextStamp_()));
    }
    // The other direction: a favourite of the cloud becomes a row for each library item with that
    // content, and none when the library has no such item.
    for (auto mark = favoriteMarks_.cbegin(); mark != favoriteMarks_.cend(); ++mark) {
      if (!mark->present) continue;
      for (const QString& key : in_.keysByContent.value(mark.key())) {
        if (!localKeys.contains(key))
          out_.favouritesToAdd.push_back({key, reconcileStampTime(mark->hlc), mark.key()});
      }
    }
  }

  // The local item to show as the cover of the cloud's cover content.
  std::optional<QString> coverKeyOf(const std::optional<QString>& contentId) const {
    if (!contentId) return std::nullopt;
    QStringList keys = in_.keysByContent.value(*contentId);
    if (keys.isEmpty()) return views::cloudKeyOf(*contentId);
    // The smallest key, so that the choice does not depend on the order of the list and does not
    // change from run to run.
    return *std::min_element(keys.cbegin(), keys.cend());
  }

  void albums() {
    std::vector<AlbumWork> work;
    QSet<QString> workUids;
    for (const views::Album& row : in_.albums) {
      AlbumWork item;
      item.row = &row;
      item.hadUid = row.uid.has_value();
      item.uid = row.uid ? *row.uid : newUid_();
      item.hlc = row.hlc;
      item.name = row.name;
      item.coverKey = row.coverKey;
      item.position = row.position;
      if (row.coverKey) {
        // A cloud key names its content itself; for a library item the id comes from the lookup
        // and stays empty when there is none.
        item.coverContentId = views::cloudIdOfKey(*row.coverKey);
        if (!item.coverContentId) {
          const auto found = in_.coverContentIds.constFind(*row.coverKey);
          if (found != in_.coverContentIds.cend()) item.coverContentId = *found;
        }
      }
      const auto entry = in_.snapshot.albums().constFind(item.uid);
      if (entry == in_.snapshot.albums().cend()) {
        item.dirty = true;  // the cloud does not know it yet
      } else if (entry->deleted) {
        // Stamps are compared as text, which follows time because they begin with 13 digits of
        // milliseconds. A row without a stamp gives way to the deletion. One that is deleted never
        // enters `work`, so its members are left out too.
        if (!row.hlc || entry->hlc > *row.hlc) {
          out_.albumIdsToDelete.push_back(row.id);
          continue;
        }
        item.dirty = true;  // changed here after the cloud deleted it: it comes back
      } else if (entry->album) {
        const database::CatalogAlbum& cloud = *entry->album;
        // The cloud's version is newer, or the row has no stamp: its values and its stamp are
        // taken over, and the item is not dirty, so nothing is sent back unless its name must
        // change below.
        if (row.hlc != entry->hlc && (!row.hlc || entry->hlc > *row.hlc)) {
          item.name = cloud.name;
          item.position = cloud.position;
          item.hlc = entry->hlc;
          // With the same content the present cover key stays, so a chosen file is not swapped for
          // another copy of it.
          if (cloud.coverContentId != item.coverContentId) {
            item.coverContentId = cloud.coverContentId;
            item.coverKey = coverKeyOf(cloud.coverContentId);
          }
        } else if (item.name != cloud.name || item.coverContentId != cloud.coverContentId ||
                   item.position != cloud.position) {
          // The local version is as new or newer and differs, so it goes to the cloud.
          item.dirty = true;
        }
      } else {
        // The entry has neither a deletion nor album data, so it is treated like one the cloud
        // lacks.
        item.dirty = true;
      }
      workUids.insert(item.uid);
      work.push_back(std::move(item));
    }
    for (const CatalogAlbumEntry& entry : in_.snapshot.albums()) {
      // What is left are live albums that no local row stands for; they are inserted here.
      if (entry.deleted || !entry.album || workUids.contains(entry.uid)) continue;
      AlbumWork item;
      item.uid = entry.uid;
      item.hlc = entry.hlc;
      item.name = entry.album->name;
      item.coverContentId = entry.album->coverContentId;
      item.coverKey = coverKeyOf(entry.album->coverContentId);
      item.position = entry.album->position;
      workUids.insert(item.uid);
      work.push_back(std::move(item));
    }
    // Sorting by uid makes the naming below depend on the albums themselves and not on the order
    // of the rows, so devices with the same albums choose the same names.
    std::sort(work.begin(), work.end(),
              [](const AlbumWork& a, const AlbumWork& b) { return a.uid < b.uid; });
    giveUniqueNames(work);
    for (AlbumWork& item : work) {
      record(item);
      // Both are for albumItems: the uids whose members may be inserted, and the way from a row's
      // album id to its uid.
      knownUids_.insert(item.uid);
      if (item.row) uidById_.insert(item.row->id, item.uid);
    }
  }

  // The album with the smallest uid keeps a name; the others of the same key get a suffix.
  static void giveUniqueNames(std::vector<AlbumWork>& work) {
    QSet<QString> taken;
    // All names are collected before the first is changed, so that a suffix cannot collide with an
    // album further on. For "Trip", "Trip" and "Trip (2)" in uid order, the second becomes "Trip
    // (3)" and the third keeps its name.
    for (const AlbumWork& item : work) taken.insert(reconcileNameKey(item.name));
    QSet<QString> seen;
    for (AlbumWork& item : work) {
      const QString key = reconcileNameKey(item.name);
      if (!seen.contains(key)) {
        seen.insert(key);
        continue;
      }
      item.name = uniqueAlbumName(item.name, taken);
      taken.insert(reconcileNameKey(item.name));
      // The new name must reach the cloud too, also for an album that came from there.
      item.dirty = true;
    }
  }

  void record(AlbumWork& item) {
    if (item.dirty) {
      item.hlc = nextStamp_();
      database::CatalogAlbum payload{item.name, item.coverContentId, item.position};
      out_.entries.push_back(
          reconcilePut(kReconcileAlbum, item.uid, *item.hlc, catalogAlbumToJson(payload)));
    }
    const QString hlc = item.hlc.value_or(QString());
    if (!item.row) {
      out_.albumsToInsert.push_back({item.uid, hlc, item.name, item.position, item.coverKey});
      return;
    }
    const views::Album& row = *item.row;
    const bool nameChanged = item.name != row.name;
    const bool positionChanged = item.position != row.position;
    const bool coverChanged = item.coverKey != row.coverKey;
    // A new uid or stamp alone is reason enough for an update; without it the next run would
    // decide the same again. Name and position travel only when changed. The cover needs its own
    // flag because an empty key is a value too: no cover.
    if (!item.hadUid || item.hlc != row.hlc || nameChanged || positionChanged || coverChanged) {
      out_.albumsToUpdate.push_back(
          {row.id, item.uid, hlc, nameChanged ? std::optional<QString>(item.name) : std::nullopt,
           positionChanged ? std::optional<qint64>(item.position) : std::nullopt, coverChanged,
           item.coverKey});
    }
  }

  void albumItems() {
    const QSet<qint64> deleted(out_.albumIdsToDelete.cbegin(), out_.albumIdsToDelete.cend());
    QHash<QString, QSet<QString>> presentByUid;  // library items that are members here
    QSet<QString> sent;
    // The rows come album by album: each album's marks are gathered once (they follow each
    // other in the map, keyed "uid:content id"), so a row needs no key text to be looked up.
    qint64 albumId = -1;
    QString albumUid;
    QHash<QStringView, const CatalogMark*> albumMarks;
    QSet<QString>* albumPresent = nullptr;
    for (const database::AlbumItemModelData& row : in_.items) {
      if (deleted.contains(row.albumId)) continue;
      if (row.albumId != albumId) {
        albumId = row.albumId;
        albumUid = uidById_.value(albumId);
        albumMarks.clear();
        albumPresent = nullptr;
        // The row's album is not among those worked out, so there is no uid to look its marks up
        // by.
        if (albumUid.isEmpty()) continue;
        albumPresent = &presentByUid[albumUid];
        // The colon is part of the prefix, so that uid "ab" does not gather the marks of "abc".
        const QString prefix = albumUid + u':';
        for (auto mark = itemMarks_.lowerBound(prefix);
             mark != itemMarks_.cend() && mark.key().startsWith(prefix); ++mark) {
          albumMarks.insert(QStringView(mark.key()).mid(prefix.size()), &*mark);
        }
      }
      if (albumUid.isEmpty()) continue;
      const std::optional<QString> contentId =
          row.contentId ? row.contentId : views::cloudIdOfKey(row.mediaId);
      if (!contentId) continue;
      const bool cloudKey = views::isCloudKey(row.mediaId);
      // Noted whatever the mark says, so that the loop over the marks does not insert the item
      // again.
      if (!cloudKey) albumPresent->insert(row.mediaId);
      const CatalogMark* mark = albumMarks.value(QStringView(*contentId), nullptr);
      const database::AlbumItemRemoval removal{row.albumId, row.mediaId};
      if (mark && mark->present) {
        // The catalog holds the membership of a cloud-only item; the row was a stand-in.
        if (cloudKey) out_.itemsToRemove.push_back(removal);
        continue;
      }
      // Same rule as for favourites: on equal times the cloud's removal wins.
      if (mark && hlcMillis(mark->hlc) >= row.addedAt.toMSecsSinceEpoch()) {
        out_.itemsToRemove.push_back(removal);  // taken out in the cloud after it was added
        continue;
      }
      const QString key = albumUid + u':' + *contentId;
      if (!sent.contains(key)) {
        sent.insert(key);
        out_.entries.push_back(reconcilePut(kReconcileAlbumItem, key, nextStamp_()));
      }
      // The entry above, or one already made for the same content, carries the membership from now
      // on, so the row is no longer needed.
      if (cloudKey) out_.itemsToRemove.push_back(removal);
    }
    // The marks come in key order, so one album's marks follow each other: its uid is looked
    // up once for them all.
    static const QSet<QString> kNoMembers;
    // Looked up by a view into the mark's key, so that a mark makes no string.
    QHash<QStringView, const QStringList*> keysByContent;
    keysByContent.reserve(in_.keysByContent.size());
    for (auto it = in_.keysByContent.cbegin(); it != in_.keysByContent.cend(); ++it) {
      keysByContent.insert(QStringView(it.key()), &it.value());
    }
    QString uid;
    bool known = false;
    const QSet<QString>* present = &kNoMembers;
    for (auto mark = itemMarks_.cbegin(); mark != itemMarks_.cend(); ++mark) {
      if (!mark->present) continue;
      const QString& memberKey = mark.key();
      const qsizetype colon = memberKey.indexOf(u':');
      // Skips keys with no colon, with nothing before it or with nothing after it, as they name no
      // album or no content.
      if (colon <= 0 || colon == memberKey.size() - 1) continue;
      // `uid` starts empty and a usable key has at least one character before the colon, so the
      // first one always does the lookup.
      if (QStringView(memberKey).left(colon) != uid) {
        uid = memberKey.left(colon);
        known = knownUids_.contains(uid);
        const auto found = presentByUid.constFind(uid);
        present = found == presentByUid.cend() ? &kNoMembers : &*found;
      }
      // Marks of albums that were deleted or that nobody describes are passed over, as there is no
      // album to put the item in.
      if (!known) continue;
      const QStringView contentId = QStringView(memberKey).mid(colon + 1);
      const QStringList* keys = keysByContent.value(contentId, nullptr);
      if (!keys) continue;
      for (const QString& key : *keys) {
        // With files a and b of the same content and only a in the album, b is inserted. Its time
        // comes from the mark, so that later removals are compared with when it was added in the
        // cloud.
        if (!present->contains(key)) {
          out_.itemsToInsert.push_back(
              {uid, key, contentId.toString(), reconcileStampTime(mark->hlc)});
        }
      }
    }
  }

  const AlbumReconcileInputs& in_;
  const std::function<QString()>& nextStamp_;
  const std::function<QString()>& newUid_;
  // Held as copies for the whole run: albumItems keeps pointers to the marks and views into their
  // keys.
  const CatalogMarkMap favoriteMarks_;
  const CatalogMarkMap itemMarks_;
  QHash<qint64, QString> uidById_;
  QSet<QString> knownUids_;
  AlbumReconciliation out_;
};

}  // namespace

qint64 hlcMillis(const QString& hlc) {
  // "0000000005000" followed by anything gives 5000. A shorter text, or one with another character
  // among the first 13, gives 0, which loses against any row made after 1970.
  if (hlc.size() < 13) return 0;
  const QStringView digits = QStringView(hlc).left(13);
  // toLongLong alone would take a sign or surrounding spaces.
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return 0;
  }
  return digits.toLongLong();
}

QSet<QString> contentIdsNeededBy(const CatalogSnapshot& snapshot) {
  QSet<QString> ids;
  // Named copies, because memberIds holds views into the keys of `members` until the loop that
  // turns them into strings.
  const CatalogMarkMap favorites = snapshot.marks().value(kReconcileFavorite);
  const CatalogMarkMap members = snapshot.marks().value(kReconcileAlbumItem);
  ids.reserve(favorites.size() + members.size());
  for (auto mark = favorites.cbegin(); mark != favorites.cend(); ++mark) {
    // Removed marks ask for nothing, since no local row is ever made from them.
    if (mark->present) ids.insert(mark.key());
  }
  // Many albums share content: the ids are told apart as views into the keys first, so that
  // only distinct ones become strings.
  QSet<QStringView> memberIds;
  memberIds.reserve(members.size());
  for (auto mark = members.cbegin(); mark != members.cend(); ++mark) {
    if (!mark->present) continue;
    const qsizetype colon = mark.key().indexOf(u':');
    // The same test as in albumItems, so that no id is looked up for a key it will skip.
    if (colon <= 0 || colon == mark.key().size() - 1) continue;
    memberIds.insert(QStringView(mark.key()).mid(colon + 1));
  }
  for (const QStringView id : std::as_const(memberIds)) ids.insert(id.toString());
  for (const CatalogAlbumEntry& album : snapshot.albums()) {
    if (album.album && album.album->coverContentId) ids.insert(*album.album->coverContentId);
  }
  return ids;
}

AlbumReconciliation reconcileAlbums(const AlbumReconcileInputs& in,
                                    const std::function<QString()>& nextStamp,
                                    const std::function<QString()>& newUid) {
  // The reconciler keeps references to all three arguments and is gone when this returns.
  // nextStamp is called once for each entry made, newUid once for each album row without a uid.
  return AlbumReconciler(in, nextStamp, newUid).run();
}

// Tries " (2)", " (3)" and so on until the folded name is free. The caller must add each answer to
// the taken keys before asking for the next.
QString uniqueAlbumName(const QString& name, const QSet<QString>& takenKeys) {
  // The name is cut in whole code points, so that a character made of two UTF-16 units is not
  // split.
  const QList<uint> points = name.trimmed().toUcs4();
  const auto* base = reinterpret_cast<const char32_t*>(points.constData());
  for (int n = 2;; ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    const qsizetype room = views::kAlbumNameMaxCodePoints - suffix.size();
    // A name at the limit loses four code points to " (2)" and five to " (10)"; a shorter one is
    // cut only as far as the suffix needs.
    const qsizetype kept = std::min<qsizetype>(points.size(), std::max<qsizetype>(room, 0));
    const QString candidate = QString::fromUcs4(base, kept) + suffix;
    if (!takenKeys.contains(reconcileNameKey(candidate))) return candidate;
  }
}

}  // namespace vellora::backup
