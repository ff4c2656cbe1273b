// The album change tracker on a real catalog file, with the cloud's side built as catalog
// entries applied to the uploader's snapshot (no server is reached): what a reconcile writes
// locally and sends, the views' writes while bound, and unbinding.

#include "tests/app/backup/albums/tracker_device.h"

#include "app/database/album_name_key.h"
#include "app/database/integrity.h"
#include "tests/app/backup/media_session_fixture.h"
#include "tests/app/library/log_capture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

namespace vellora::testing {
namespace {

using backup::AlbumReconciliation;

// Milliseconds since the epoch at which the manual clock starts. The tracker tests place their
// cloud stamps before or after it by an offset.
constexpr qint64 kT0 = 1'700'000'000'000;
const QString kAccount = QStringLiteral("acct-albums");

// Writes the number in hexadecimal, padded with zeros to 64 digits: cid(10) is 63 zeros and an
// "a". Small numbers therefore sort as text in their numeric order.
QString cid(int n) {
  return QStringLiteral("%1").arg(n, 64, 16, QChar(u'0'));
}
// Repeats one character 32 times, so the order of two uids is the order of their characters. The
// test of two albums with one name relies on 'a' being smaller than 'b'.
QString uid(char c) {
  return QString(32, QChar::fromLatin1(c));
}
// The key of an album's member in the cloud: the album's uid, a colon and the content id, not the
// key of a local file.
QString member(const QString& albumUid, int content) {
  return albumUid + u':' + cid(content);
}

// Each call to open() adds a computer with its own folder and seed, while the clock, timers,
// client and media access are shared. A test that loops over cases opens a new one per case, so
// rows left by one case cannot affect the next.
class AlbumReconcileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    access.account = kAccount;
    access.device = QString(32, u'd');
  }

  // A computer bound to the account, over a catalog file of its own.
  TrackerDevice& open() {
    folders.push_back(std::make_unique<QTemporaryDir>());
    devices.push_back(std::make_unique<TrackerDevice>(folders.back()->path(), http, access,
                                                      transfers, timers, wall, ++seed));
    // The devices are held by pointer, so the returned reference stays good when a later open()
    // makes the vector grow.
    devices.back()->bind(kAccount);
    return *devices.back();
  }
  // The cloud's catalog as other computers left it.
  void cloudHas(TrackerDevice& d, std::vector<database::CatalogEntry> entries) {
    // The counter gives each call its own batch id, also across devices. Entries applied this way
    // are not expected among the device's pending ones, so the lists checked by the tests hold
    // only what the device itself recorded.
    await(d.uploader.applyOwnBatch(QStringLiteral("batch-%1").arg(++batches), std::move(entries)));
  }
  static std::optional<database::CatalogAlbum> cloudAlbum(TrackerDevice& d, const QString& id) {
    return d.uploader.snapshot().albums().value(id).album;
  }
  // An album that does not exist and one without a uid both give an empty string, so a test that
  // goes on to use the uid in a key has to rule that out first.
  static QString uidOf(TrackerDevice& d, qint64 albumId) {
    const std::optional<database::AlbumModelData> row = await(d.store.albums.findAlbum(albumId));
    return row && row->uid ? *row->uid : QString();
  }

  database::testing::TempDataHome home;
  core::ManualClock wall{QDateTime::fromMSecsSinceEpoch(kT0, Qt::UTC)};
  kit::ManualTimerScheduler timers{wall};
  cloud::SyncHttpClient http{QStringLiteral("https://127.0.0.1:9")};
  FixtureMediaAccess access;
  backup::UploadByteCounter counter;
  backup::ObjectTransferClient transfers{counter};
  quint32 seed = 0;
  int batches = 0;
  // Declared before the devices, so the devices are destroyed while their folders still exist.
  std::vector<std::unique_ptr<QTemporaryDir>> folders;
  std::vector<std::unique_ptr<TrackerDevice>> devices;
};

TEST(AlbumReconcileNamesTest, StampTimesAndUniqueNames) {
  const QString node = QString(32, u'a');
  // A time is read only from thirteen leading digits, and the second row shows that nothing need
  // follow them. The rows starting with a sign or a space have thirteen characters before the dash
  // and would get through a lenient number conversion, yet they must give 0.
  const std::pair<QString, qint64> stamps[] = {
      {"1700000000123-0000-" + node, 1'700'000'000'123},
      {"1700000000123", 1'700'000'000'123},
      {"170000000012", 0},
      {"+700000000123-0000-" + node, 0},
      {" 700000000123-0000-" + node, 0},
      {"17000000001x3-0000-" + node, 0},
      {"", 0},
  };
  for (const auto& [text, ms] : stamps)
    EXPECT_EQ(backup::hlcMillis(text), ms) << text.toStdString();

  // Sixty characters already fill the limit, so the four of " (2)" have to displace four of the
  // name: 56 + 4 = 60.
  const QString accents(60, QChar(0xE9));  // é
  QString emoji;
  // Each of these takes two UTF-16 units, so the string holds 120 units but 60 code points. The
  // limit counts code points, and the expected cut at 56 * 2 units does not split a pair.
  for (int i = 0; i < 60; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);
  struct Case {
    QString name;
    QSet<QString> taken;
    QString expected;
  };
  // The taken names are folded keys, which is why "trip" blocks "Trip". The second case also trims
  // the spaces and moves on to (3), because (2) is taken as well.
  const Case cases[] = {
      {"Trip", {"trip"}, "Trip (2)"},
      {"  Trip ", {"trip", "trip (2)"}, "Trip (3)"},
      {accents, {database::foldNameKey(accents)}, QString(56, QChar(0xE9)) + " (2)"},
      {emoji, {database::foldNameKey(emoji)}, emoji.left(56 * 2) + " (2)"},
  };
  for (const Case& c : cases) {
    const QString name = backup::uniqueAlbumName(c.name, c.taken);
    EXPECT_EQ(name, c.expected) << c.name.toStdString();
    EXPECT_LE(database::codePointLength(name), 60);
  }
}

TEST_F(AlbumReconcileTest, AnOfflineFavouriteIsPutOnceAndTheNextReconcileFindsNothing) {
  TrackerDevice& d = open();
  d.addFile("f:a", cid(1));
  d.addFile("f:b", cid(1));  // the same photo twice
  // The two hashed files share one content, so a single put covers both. The third has no content
  // id to send and simply stays a favourite on this computer.
  await(d.store.favorites.setFavorites({"f:a", "f:b", "f:unhashed"}, true, wall.now()));

  const AlbumReconciliation first = await(d.tracker.reconcile());
  EXPECT_EQ(d.pending(), QStringList{"put favorite " + cid(1)});
  EXPECT_TRUE(first.favouritesToAdd.empty());
  EXPECT_TRUE(first.favouritesToRemove.isEmpty());
  // An empty second result shows that the first one settled: an entry recorded again and again
  // would appear here.
  EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
  EXPECT_EQ(d.favorites(), QStringList({"f:a", "f:b", "f:unhashed"}));
}

TEST_F(AlbumReconcileTest, AFavouriteRemovedElsewhereAfterItWasMadeGoesAnEarlierRemovalLoses) {
  struct Case {
    qint64 removedAtOffsetMs;
    bool removedHere;
  };
  // The favourite is made at kT0. A removal at that same moment or five seconds later wins and
  // takes the local row away; one five seconds earlier loses, and the favourite is sent again.
  for (const Case c : {Case{0, true}, Case{5'000, true}, Case{-5'000, false}}) {
    SCOPED_TRACE(c.removedAtOffsetMs);
    TrackerDevice& d = open();
    d.addFile("f:a", cid(1));
    await(d.store.favorites.setFavorites({"f:a"}, true, wall.now()));
    cloudHas(d, {markEntry(false, "favorite", cid(1), stampAt(kT0 + c.removedAtOffsetMs))});

    const AlbumReconciliation result = await(d.tracker.reconcile());
    if (c.removedHere) {
      EXPECT_EQ(result.favouritesToRemove, QStringList{"f:a"});
      EXPECT_EQ(d.favorites(), QStringList());
      EXPECT_EQ(d.pending(), QStringList());
    } else {
      EXPECT_EQ(d.favorites(), QStringList{"f:a"});
      EXPECT_EQ(d.pending(), QStringList{"put favorite " + cid(1)});
    }
    EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
  }
}

TEST_F(AlbumReconcileTest, CloudMarksReachEveryListedFileOfTheirContent) {
  TrackerDevice& d = open();
  d.addFile("f:a", cid(1));
  d.addFile("f:b", cid(1));
  d.addFile("f:c", cid(2));
  // Hashed once, no longer in the library: it stands for nothing.
  await(d.store.cloud.saveMediaFingerprint({"f:gone", 1, 2, cid(1), {}, {}, 3}));
  // One minute before the clock's time, so the checks below can tell a row dated by its mark from
  // one dated by the reconcile.
  const QString stamp = stampAt(kT0 - 60'000);
  // Content 1 stands for two files here, so its one album mark becomes two member rows. Content 3
  // has no file here and adds no row. The cover, content 2, resolves to f:c although that file is
  // not a member of the album.
  cloudHas(
      d, {markEntry(true, "favorite", cid(1), stamp), albumPut(uid('a'), stamp, "Trip", 4, cid(2)),
          markEntry(true, "album_item", member(uid('a'), 1), stamp),
          markEntry(true, "album_item", member(uid('a'), 3), stamp)});

  const AlbumReconciliation result = await(d.tracker.reconcile());
  EXPECT_TRUE(result.entries.empty());
  EXPECT_EQ(d.favorites(), QStringList({"f:a", "f:b"}));
  EXPECT_EQ(d.albums(), QStringList{"Trip|4|f:c"});
  EXPECT_EQ(d.members(), QStringList({"Trip:f:a", "Trip:f:b"}));
  for (const database::FavoriteModelData& row : await(d.store.favorites.favoriteRows())) {
    EXPECT_TRUE(row.fromAccount);
    EXPECT_EQ(row.contentId, cid(1));
    EXPECT_EQ(row.createdAt.toMSecsSinceEpoch(), kT0 - 60'000);
  }
  const database::AlbumModelData album = await(d.store.albums.albumRows()).front();
  EXPECT_TRUE(album.fromAccount);
  EXPECT_EQ(album.uid, uid('a'));
  // The row takes over the cloud's stamp unchanged instead of getting a new one, in line with
  // nothing being sent.
  EXPECT_EQ(album.hlc, stamp);
  EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
}

TEST_F(AlbumReconcileTest, OfTwoAlbumsOfOneNameTheSmallerUidKeepsItTheOtherIsRenamedAndSent) {
  struct Case {
    char localUid;
    char cloudUid;
    QStringList albums;  // the local album first
    QStringList sent;
    QString renamed;  // uid 'b' in either case
  };
  // The names clash although their case differs. In the first case the local album is 'b', so it
  // is renamed and is the only one sent, as the cloud already holds 'a'. In the second the local
  // 'a' keeps its name but is new to the cloud, so it is sent along with the renamed 'b'.
  const Case cases[] = {
      {'b', 'a', {"Trip (2)|0|-", "trip|1|-"}, {"put album " + uid('b')}, "Trip (2)"},
      {'a',
       'b',
       {"Trip|0|-", "trip (2)|1|-"},
       {"put album " + uid('a'), "put album " + uid('b')},
       "trip (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localUid);
    TrackerDevice& d = open();
    await(d.store.albums.createAlbum("Trip", wall.now(), uid(c.localUid)));
    cloudHas(d, {albumPut(uid(c.cloudUid), stampAt(kT0 - 1'000), "trip", 1)});

    await(d.tracker.reconcile());
    EXPECT_EQ(d.albums(), c.albums);
    EXPECT_EQ(d.pending(), c.sent);
    EXPECT_EQ(cloudAlbum(d, uid('b'))->name, c.renamed);
    EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
  }
}

TEST_F(AlbumReconcileTest, ALocalAlbumGetsAUidAndGoesUpWithItsMembersAndCover) {
  TrackerDevice& d = open();
  d.addFile("f:a", cid(1));
  const qint64 id = await(d.store.albums.createAlbum("Home", wall.now()));
  // An "f:" key names a file on this computer, while a "c:" key carries a content id and needs no
  // file here.
  await(d.store.albums.addItems(id, {"f:a", "c:" + cid(5)}, wall.now()));
  await(d.store.albums.setCover(id, "f:a", wall.now()));

  await(d.tracker.reconcile());
  const std::optional<database::AlbumModelData> row = await(d.store.albums.findAlbum(id));
  ASSERT_TRUE(row && row->uid);
  const QString u = *row->uid;
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(u).hasMatch()) << u.toStdString();
  // Members go by item key: the cloud key sorts first.
  EXPECT_EQ(d.pending(), QStringList({"put album " + u, "put album_item " + member(u, 5),
                                      "put album_item " + member(u, 1)}));
  // The local row must carry the same stamp as the entry just recorded, or the two sides would
  // seem to differ.
  EXPECT_EQ(row->hlc, d.uploader.snapshot().albums().value(u).hlc);
  // The cover goes up as the content id of f:a, since a local file key means nothing on another
  // computer.
  EXPECT_EQ(cloudAlbum(d, u), (database::CatalogAlbum{"Home", cid(1), 0}));
  // The cloud-only member lives in the catalog now; its stand-in row goes.
  EXPECT_EQ(d.members(), QStringList{"Home:f:a"});
  EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
}

TEST_F(AlbumReconcileTest, ACloudKeyMemberRowLeavesOnceTheCatalogHoldsItsMark) {
  TrackerDevice& d = open();
  const qint64 id = await(d.store.albums.createAlbum("Trip", wall.now(), uid('a')));
  const QString stamp = stampAt(kT0 - 1'000);
  // The local album gets the stamp of the cloud's entry below, so the album itself is already in
  // step and the member row is the only thing left to settle.
  await(d.store.albums.setCloudStamps({{id, uid('a'), stamp}}));
  await(d.store.albums.addItems(id, {"c:" + cid(5)}, wall.now()));
  cloudHas(d, {albumPut(uid('a'), stamp, "Trip", 0),
               markEntry(true, "album_item", member(uid('a'), 5), stamp)});

  const AlbumReconciliation result = await(d.tracker.reconcile());
  // The catalog already holds the member's mark, so dropping the local row sends nothing.
  EXPECT_TRUE(result.entries.empty());
  EXPECT_EQ(d.members(), QStringList());
  EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
}

TEST_F(AlbumReconcileTest, ACloudDeletionAfterTheLocalStampDeletesTheAlbumAnEarlierOneIsUndone) {
  for (const qint64 deletedAtOffsetMs : {qint64(1'000), qint64(-1'000)}) {
    SCOPED_TRACE(deletedAtOffsetMs);
    TrackerDevice& d = open();
    d.addFile("f:a", cid(1));
    const qint64 id = await(d.store.albums.createAlbum("Trip", wall.now(), uid('a')));
    await(d.store.albums.addItems(id, {"f:a"}, wall.now()));
    const QString before = stampAt(kT0 - 5'000);
    await(d.store.albums.setCloudStamps({{id, uid('a'), stampAt(kT0)}}));
    // The deletion follows the cloud's own put in both cases, so the cloud side always starts out
    // deleted. What decides is the local stamp at kT0: a deletion one second later removes the
    // album here, one second earlier it loses.
    cloudHas(d, {albumPut(uid('a'), before, "Trip", 0),
                 markEntry(true, "album_item", member(uid('a'), 1), before),
                 albumDel(uid('a'), stampAt(kT0 + deletedAtOffsetMs))});

    await(d.tracker.reconcile());
    if (deletedAtOffsetMs > 0) {
      EXPECT_EQ(d.albums(), QStringList());
      EXPECT_EQ(d.members(), QStringList());
      EXPECT_EQ(d.pending(), QStringList());
    } else {
      EXPECT_EQ(d.albums(), QStringList{"Trip|0|-"});
      EXPECT_EQ(d.members(), QStringList{"Trip:f:a"});
      // Only the album is put again; its member's mark is still in the catalog and needs no second
      // entry.
      EXPECT_EQ(d.pending(), QStringList{"put album " + uid('a')});
      EXPECT_FALSE(d.uploader.snapshot().albums().value(uid('a')).deleted);
    }
    EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
  }
}

TEST_F(AlbumReconcileTest, NamesSwappedInTheCloudSwapHereDespiteTheUniqueKey) {
  TrackerDevice& d = open();
  const qint64 first = await(d.store.albums.createAlbum("Summer", wall.now(), uid('a')));
  const qint64 second = await(d.store.albums.createAlbum("Winter", wall.now(), uid('b')));
  const QString old = stampAt(kT0 - 9'000);
  await(d.store.albums.setCloudStamps({{first, uid('a'), old}, {second, uid('b'), old}}));
  const QString newer = stampAt(kT0 - 1'000);
  // Both cloud stamps are newer than the local ones, so both names change in one reconcile.
  // Writing them one after the other would give two albums the same name for a moment, which the
  // unique key refuses.
  cloudHas(d, {albumPut(uid('a'), newer, "Winter", 0), albumPut(uid('b'), newer, "Summer", 1)});

  await(d.tracker.reconcile());
  EXPECT_EQ(d.albums(), QStringList({"Winter|0|-", "Summer|1|-"}));
  // Nothing is sent because the swap is taken as it is: neither name gets a number, although each
  // was in use here.
  EXPECT_EQ(d.pending(), QStringList());
  EXPECT_TRUE(await(d.tracker.reconcile()).isEmpty());
}

TEST_F(AlbumReconcileTest, UnbindRemovesTheAccountsRowsAndKeepsTheOnesMadeHere) {
  TrackerDevice& d = open();
  d.addFile("f:a", cid(1));
  d.addFile("f:b", cid(2));
  const qint64 mine = await(d.store.albums.createAlbum("Mine", wall.now()));
  await(d.store.albums.addItems(mine, {"f:b"}, wall.now()));
  await(d.store.favorites.setFavorites({"f:b"}, true, wall.now()));
  const QString stamp = stampAt(kT0 - 1'000);
  cloudHas(d, {markEntry(true, "favorite", cid(1), stamp), albumPut(uid('a'), stamp, "Theirs", 3),
               markEntry(true, "album_item", member(uid('a'), 1), stamp)});
  // This reconcile gives "Mine" its uid, which the next cloud entry needs for its key, so the two
  // steps cannot be joined.
  await(d.tracker.reconcile());
  // Another computer put a file into this computer's album.
  cloudHas(d, {markEntry(true, "album_item", member(uidOf(d, mine), 1), stampAt(kT0 + 1'000))});
  await(d.tracker.reconcile());
  // Asserted before unbinding, because the checks afterwards would prove nothing if the account's
  // rows had never arrived.
  ASSERT_EQ(d.members(), QStringList({"Mine:f:a", "Mine:f:b", "Theirs:f:a"}));
  ASSERT_EQ(d.favorites(), QStringList({"f:a", "f:b"}));

  await(d.tracker.unbind());
  EXPECT_FALSE(d.tracker.isCloudBound());
  EXPECT_EQ(d.albums(), QStringList{"Mine|0|-"});
  // What leaves is decided row by row: f:a came into this album from the account and goes, while
  // the album and f:b were made here and stay.
  EXPECT_EQ(d.members(), QStringList{"Mine:f:b"});
  EXPECT_EQ(d.favorites(), QStringList{"f:b"});
}

TEST_F(AlbumReconcileTest, AnUnbindThatCannotDeleteIsLoggedAndStillStopsFollowing) {
  TrackerDevice& d = open();
  database::testing::RawSqlite raw(folders.back()->path() + "/vellora.sqlite");
  // Dropped through a separate connection, so that the tracker's own deletion fails on a real
  // database error.
  raw.exec("DROP TABLE favorite_model");
  LogCapture log;
  await(d.tracker.unbind());
  EXPECT_FALSE(d.tracker.boundAccount().has_value());
  EXPECT_FALSE(d.tracker.syncPending());
  // The pattern allows a single word between the parentheses, so a message that spelled out a path
  // or a statement would not match.
  EXPECT_EQ(
      log.lines.filter(QRegularExpression("^backup: os álbuns da conta não saíram \\(\\w+\\)$"))
          .size(),
      1)
      << log.lines.join(u'\n').toStdString();
}

TEST_F(AlbumReconcileTest, TheViewsWritesWhileBoundRecordTheirEntries) {
  TrackerDevice& d = open();
  d.addFile("f:a", cid(1));
  d.addFile("f:b", cid(2));
  const QDateTime t = wall.now();
  const QString cloudOnly = "c:" + cid(5);

  const qint64 trip = await(d.writer.createAlbum("Trip", t));
  const QString u = uidOf(d, trip);
  // Four keys with f:a given twice count as three. The cloud-only one is counted but gets no local
  // row, and the unhashed one gets a row but no entry.
  EXPECT_EQ(await(d.writer.addToAlbum(trip, {"f:a", cloudOnly, "f:unhashed", "f:a"}, t)), 3);
  EXPECT_EQ(d.members(), QStringList({"Trip:f:a", "Trip:f:unhashed"}));
  // The cloud-only item counts as already present although it has no row here, so membership is
  // also judged by the catalog.
  EXPECT_EQ(await(d.writer.addToAlbum(trip, {"f:a", cloudOnly}, t)), 0);
  EXPECT_EQ(await(d.writer.removeFromAlbum(trip, {"f:a", cloudOnly})), 2);
  EXPECT_EQ(d.members(), QStringList{"Trip:f:unhashed"});
  EXPECT_EQ(await(d.writer.setFavorites({"f:b", "c:" + cid(6)}, true, t)), 2);
  EXPECT_EQ(await(d.writer.setFavorites({"f:b", "c:" + cid(6)}, true, t)), 0);
  EXPECT_EQ(d.favorites(), QStringList{"f:b"});
  await(d.writer.setCover(trip, "f:b", t));
  const qint64 homeId = await(d.writer.createAlbum("Home", t));
  const QString h = uidOf(d, homeId);
  // The order of the list becomes the positions: Home takes 0 and Trip 1, and each is put again
  // for it.
  await(d.writer.reorderAlbums({homeId, trip}));
  await(d.writer.deleteAlbum(homeId));

  // The twelve entries stand in the order of the calls above, and the calls that returned 0 added
  // none. Home is put twice, once when created and once when moved, before its deletion.
  EXPECT_EQ(d.pending(),
            QStringList({"put album " + u, "put album_item " + member(u, 1),
                         "put album_item " + member(u, 5), "del album_item " + member(u, 1),
                         "del album_item " + member(u, 5), "put favorite " + cid(2),
                         "put favorite " + cid(6), "put album " + u, "put album " + h,
                         "put album " + h, "put album " + u, "del album " + h}));
  // Trip keeps position 1 after Home is deleted; the gap is not closed.
  EXPECT_EQ(d.albums(), QStringList{"Trip|1|f:b"});
  EXPECT_EQ(cloudAlbum(d, u), (database::CatalogAlbum{"Trip", cid(2), 1}));
  EXPECT_TRUE(d.uploader.snapshot().albums().value(h).deleted);

  // Unbound, the writer goes straight to the catalog again.
  await(d.tracker.unbind());
  const qint64 local = await(d.writer.createAlbum("Local", t));
  EXPECT_EQ(uidOf(d, local), QString());
  // Still the twelve from before, so neither unbinding nor the new album recorded an entry.
  EXPECT_EQ(d.pending().size(), 12);
}

TEST_F(AlbumReconcileTest, AddingACloudOnlyItemToAnAlbumWithoutUidRecordsTheAlbumFirst) {
  TrackerDevice& d = open();
  // Created through the store and not the writer, so the album has no uid yet.
  const qint64 id = await(d.store.albums.createAlbum("Old", wall.now()));  // made before binding
  EXPECT_EQ(await(d.writer.addToAlbum(id, {"c:" + cid(7)}, wall.now())), 1);
  const QString u = uidOf(d, id);
  ASSERT_FALSE(u.isEmpty());
  // A member's key contains the album's uid, so the album has to get one and be put before the
  // member can be recorded.
  EXPECT_EQ(d.pending(), QStringList({"put album " + u, "put album_item " + member(u, 7)}));
  EXPECT_EQ(d.members(), QStringList());
}

}  // namespace
}  // namespace vellora::testing
