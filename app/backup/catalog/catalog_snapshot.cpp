/*
 * Replays catalog entries into snapshots, compares snapshots and writes one back out as entries.
 * apply() copies the snapshot and sends each entry to the media, album or mark replay by its
 * entity, and each replay compares stamps before it writes. Deletions stay in the maps as
 * tombstones with their stamp, so an older put that arrives late still loses to them. The
 * changesTo() pair and snapshotToEntries() rely on this: a key does not vanish from one snapshot
 * to the next, it only changes state.
 */
#include "app/backup/catalog/catalog_snapshot.h"

#include "app/backup/catalog/catalog_payloads.h"

namespace vellora::backup {
namespace {

using database::CatalogOp;

// Entities whose state is just present or absent under a stamp; they share one replay and one map
// type.
bool snapshotIsMarkEntity(const QString& entity) {
  return entity == u"hidden" || entity == u"favorite" || entity == u"album_item";
}

// "<album uid>:<content id>": a uid of at least one character and something after the colon.
bool snapshotIsAlbumItemKey(const QString& key) {
  // The first colon splits the key. For "a1:c9" colon is 2 and size 5, so 2 < 4 passes; ":c9"
  // fails with colon 0, "a1:" fails as 2 < 2 is false, and a key without a colon gives -1.
  const qsizetype colon = key.indexOf(u':');
  return colon >= 1 && colon < key.size() - 1;
}

// Overwrites the device's mark in place or appends it, so a device is listed at most once and
// keeps its position.
void snapshotSetPresence(database::PresenceMap& presence, const QString& device,
                         const database::PresenceMark& mark) {
  for (auto& [id, current] : presence) {
    if (id == device) {
      current = mark;
      return;
    }
  }
  presence.emplace_back(device, mark);
}

// The pointer leads into the presence passed in, so it must be used before that presence is
// changed; null means the device has no mark yet.
const database::PresenceMark* snapshotPresenceOf(const database::PresenceMap& presence,
                                                 const QString& device) {
  for (const auto& [id, mark] : presence) {
    if (id == device) return &mark;
  }
  return nullptr;
}

// False when the entry left the media state as it was.
bool snapshotReplayMedia(CatalogMediaEntry& state, const CatalogEntry& entry) {
  switch (entry.op) {
    case CatalogOp::presence: {
      // A presence entry needs both the device and the flag. It is weighed against that device's
      // own mark and does not touch state.hlc, so it neither blocks nor loses to a put or del of
      // the record.
      if (!entry.device || !entry.has) return false;
      const database::PresenceMark* current = snapshotPresenceOf(state.presence, *entry.device);
      if (current && !(current->hlc < entry.hlc)) return false;
      snapshotSetPresence(state.presence, *entry.device, {*entry.has, entry.hlc});
      return true;
    }
    case CatalogOp::del:
      if (!(state.hlc < entry.hlc)) return false;
      // The record and the presence stay in the entry; readers must check the deleted flag before
      // they use the record.
      state.deleted = true;
      state.hlc = entry.hlc;
      return true;
    case CatalogOp::put: {
      if (!(state.hlc < entry.hlc) || !entry.data) return false;
      // Parsed before anything is assigned: a put with unreadable data leaves the record, the
      // stamp and the deleted flag untouched, so its stamp cannot shut out a good put.
      std::optional<database::CatalogMedia> record = catalogMediaFromJson(*entry.data);
      if (!record) return false;
      state.media = std::move(*record);
      state.hlc = entry.hlc;
      state.deleted = false;
      return true;
    }
  }
  return false;
}

void snapshotReplayAlbum(QMap<QString, CatalogAlbumEntry>& albums, const CatalogEntry& entry) {
  if (entry.op == CatalogOp::presence) return;
  const auto found = albums.constFind(entry.key);
  // Equal stamps lose too. With a del held at stamp 5, a put at 3 or at 5 is dropped and a put at
  // 6 brings the album back.
  if (found != albums.cend() && !(found->hlc < entry.hlc)) return;
  if (entry.op == CatalogOp::del) {
    // Inserted even for an album not seen before, so that a put with an earlier stamp, replayed
    // later, finds the tombstone.
    albums.insert(entry.key, {entry.key, entry.hlc, std::nullopt, true});
    return;
  }
  if (!entry.data) return;
  std::optional<database::CatalogAlbum> album = catalogAlbumFromJson(*entry.data);
  if (!album) return;
  albums.insert(entry.key, {entry.key, entry.hlc, std::move(album), false});
}

void snapshotReplayMark(QMap<QString, CatalogMarkMap>& marks, const CatalogEntry& entry) {
  if (entry.op == CatalogOp::presence) return;
  if (entry.entity == u"album_item" && !snapshotIsAlbumItemKey(entry.key)) return;
  // Creates the entity's map on its first mark. The look-up below then misses and the mark is
  // inserted, so no empty map is left behind; the key check has to stay above this line for that.
  CatalogMarkMap& entityMarks = marks[entry.entity];
  const auto found = entityMarks.constFind(entry.key);
  if (found != entityMarks.cend() && !(found->hlc < entry.hlc)) return;
  // A del is kept as a mark with present false, so its stamp goes on guarding the key. The entry's
  // data is not read.
  entityMarks.insert(entry.key, {entry.hlc, entry.op == CatalogOp::put});
}

}  // namespace

CatalogSnapshot CatalogSnapshot::apply(const std::vector<CatalogEntry>& entries) const {
  CatalogSnapshot next = *this;
  for (const CatalogEntry& entry : entries) {
    if (entry.entity == u"media") {
      const auto found = next.media_.constFind(entry.key);
      // Works on a copy, starting from a default stamp for an unseen key. A presence entry that
      // comes before the record's put therefore makes an entry without a record.
      CatalogMediaEntry state =
          found != next.media_.cend() ? *found : CatalogMediaEntry{entry.key, {}, {}, false, {}};
      // Written back only when something changed, so a losing or bad entry neither adds an empty
      // entry nor detaches the shared map.
      if (snapshotReplayMedia(state, entry)) next.media_.insert(entry.key, std::move(state));
    } else if (entry.entity == u"album") {
      snapshotReplayAlbum(next.albums_, entry);
    } else if (snapshotIsMarkEntity(entry.entity)) {
      snapshotReplayMark(next.marks_, entry);
    } else {
      // Just the entity's name is remembered; the entry's key, data and stamp are dropped, so
      // snapshotToEntries() cannot write it out again.
      next.unknownEntities_.insert(entry.entity);
    }
  }
  return next;
}

QSet<QString> CatalogSnapshot::liveKeysOf(const QString& entity) const {
  QSet<QString> keys;
  const auto found = marks_.constFind(entity);
  if (found == marks_.cend()) return keys;
  for (auto it = found->cbegin(); it != found->cend(); ++it) {
    // Tombstones share the map with the present marks and are passed over.
    if (it->present) keys.insert(it.key());
  }
  return keys;
}

// Walks the keys of next alone, so a key found only in this snapshot is not reported; replay
// removes no keys. A difference in unknown entities is not reported either.
CatalogSnapshotChanges CatalogSnapshot::changesTo(const CatalogSnapshot& next) const {
  CatalogSnapshotChanges changes;
  for (auto it = next.media_.cbegin(); it != next.media_.cend(); ++it) {
    const auto before = media_.constFind(it.key());
    if (before == media_.cend() || !(*before == *it)) changes.media.push_back(*it);
  }
  for (auto entity = next.marks_.cbegin(); entity != next.marks_.cend(); ++entity) {
    // An entity this snapshot lacks gives an empty map, which makes each of its marks in next
    // count as changed.
    const CatalogMarkMap previous = marks_.value(entity.key());
    database::MarkEntries changed;
    for (auto it = entity->cbegin(); it != entity->cend(); ++it) {
      const auto before = previous.constFind(it.key());
      if (before == previous.cend() || !(*before == *it)) changed.emplace_back(it.key(), *it);
    }
    if (!changed.empty()) changes.marks.emplace_back(entity.key(), std::move(changed));
  }
  for (auto it = next.albums_.cbegin(); it != next.albums_.cend(); ++it) {
    const auto before = albums_.constFind(it.key());
    if (before == albums_.cend() || !(*before == *it)) changes.albums.push_back(*it);
  }
  return changes;
}

CatalogSnapshotChanges CatalogSnapshot::changesTo(const CatalogSnapshot& next,
                                                  const std::vector<CatalogEntry>& applied) const {
  // The named keys, each once and in key order: the order the whole comparison lists them in.
  QSet<QString> mediaKeys;
  // Sets fold repeated entries for one key: a put and then a del of the same album give one
  // look-up and one change, holding the final state.
  QSet<QString> albumKeys;
  QMap<QString, QSet<QString>> markKeys;
  for (const CatalogEntry& entry : applied) {
    if (entry.entity == u"media") {
      mediaKeys.insert(entry.key);
    } else if (entry.entity == u"album") {
      albumKeys.insert(entry.key);
    } else if (snapshotIsMarkEntity(entry.entity)) {
      markKeys[entry.entity].insert(entry.key);
    }
  }
  const auto sortedKeys = [](const QSet<QString>& keys) {
    QStringList list(keys.cbegin(), keys.cend());
    // QSet has no fixed order; sorting restores the key order in which QMap is walked.
    list.sort();
    return list;
  };
  CatalogSnapshotChanges changes;
  for (const QString& key : sortedKeys(mediaKeys)) {
    const auto after = next.media_.constFind(key);
    // An entry may have been skipped in the replay. A put without data for an unseen key, say,
    // leaves nothing in next to report.
    if (after == next.media_.cend()) continue;
    const auto before = media_.constFind(key);
    if (before == media_.cend() || !(*before == *after)) changes.media.push_back(*after);
  }
  for (auto entity = markKeys.cbegin(); entity != markKeys.cend(); ++entity) {
    const CatalogMarkMap after = next.marks_.value(entity.key());
    const CatalogMarkMap previous = marks_.value(entity.key());
    database::MarkEntries changed;
    for (const QString& key : sortedKeys(*entity)) {
      const auto mark = after.constFind(key);
      // Reached for a malformed album_item key, which the replay refuses but which is still
      // collected above.
      if (mark == after.cend()) continue;
      const auto before = previous.constFind(key);
      if (before == previous.cend() || !(*before == *mark)) changed.emplace_back(key, *mark);
    }
    if (!changed.empty()) changes.marks.emplace_back(entity.key(), std::move(changed));
  }
  for (const QString& key : sortedKeys(albumKeys)) {
    const auto after = next.albums_.constFind(key);
    if (after == next.albums_.cend()) continue;
    const auto before = albums_.constFind(key);
    if (before == albums_.cend() || !(*before == *after)) changes.albums.push_back(*after);
  }
  return changes;
}

// Takes the maps as they are, without replay or checks, so each must already be keyed as the
// accessors describe.
CatalogSnapshot CatalogSnapshot::of(QMap<QString, CatalogMediaEntry> media,
                                    QMap<QString, CatalogAlbumEntry> albums,
                                    QMap<QString, CatalogMarkMap> marks) {
  CatalogSnapshot snapshot;
  snapshot.media_ = std::move(media);
  snapshot.albums_ = std::move(albums);
  snapshot.marks_ = std::move(marks);
  return snapshot;
}

std::vector<PresentCatalogMedia> presentCatalogMedia(const CatalogSnapshot& snapshot) {
  std::vector<PresentCatalogMedia> records;
  for (const CatalogMediaEntry& entry : snapshot.media()) {
    // An entry that holds presence alone has no record and is left out, as a deleted one is.
    if (entry.deleted || !entry.media) continue;
    records.push_back({entry.contentId, *entry.media, entry.presence});
  }
  return records;
}

std::vector<CatalogEntry> snapshotToEntries(const CatalogSnapshot& snapshot) {
  std::vector<CatalogEntry> entries;
  const QString media = QStringLiteral("media");
  for (const CatalogMediaEntry& entry : snapshot.media()) {
    if (entry.deleted) {
      entries.push_back({CatalogOp::del, media, entry.contentId, entry.hlc, {}, {}, {}});
    } else if (entry.media) {
      entries.push_back({CatalogOp::put,
                         media,
                         entry.contentId,
                         entry.hlc,
                         catalogMediaToJson(*entry.media),
                         {},
                         {}});
    }
    // Written for deleted entries and for those without a record as well, since each mark is
    // replayed under its own stamp and would otherwise be lost.
    for (const auto& [device, mark] : entry.presence) {
      entries.push_back(
          {CatalogOp::presence, media, entry.contentId, mark.hlc, {}, device, mark.has});
    }
  }
  for (auto entity = snapshot.marks().cbegin(); entity != snapshot.marks().cend(); ++entity) {
    const bool albumItems = entity.key() == u"album_item";
    for (auto it = entity->cbegin(); it != entity->cend(); ++it) {
      if (albumItems && snapshotIsAlbumItemKey(it.key())) {
        // The part before the first colon is the album's uid: "a1:c9" looks up "a1". Marks of an
        // album the snapshot does not hold are kept; a tombstone is needed to drop them.
        const auto album = snapshot.albums().constFind(it.key().section(u':', 0, 0));
        if (album != snapshot.albums().cend() && album->deleted) continue;
      }
      if (it->present) {
        // The empty object is a placeholder for the data; the replay of marks looks at the op and
        // the stamp alone.
        entries.push_back(
            {CatalogOp::put, entity.key(), it.key(), it->hlc, kit::JsonObject{}, {}, {}});
      } else {
        entries.push_back({CatalogOp::del, entity.key(), it.key(), it->hlc, {}, {}, {}});
      }
    }
  }
  for (const CatalogAlbumEntry& album : snapshot.albums()) {
    if (album.deleted) {
      // Tombstones go into the new base too, or an older put replayed after it would bring the
      // album back. Coming after the marks does no harm, as the replay of marks does not consult
      // albums.
      entries.push_back(
          {CatalogOp::del, QStringLiteral("album"), album.uid, album.hlc, {}, {}, {}});
    } else if (album.album) {
      entries.push_back({CatalogOp::put,
                         QStringLiteral("album"),
                         album.uid,
                         album.hlc,
                         catalogAlbumToJson(*album.album),
                         {},
                         {}});
    }
  }
  return entries;
}

}  // namespace vellora::backup
