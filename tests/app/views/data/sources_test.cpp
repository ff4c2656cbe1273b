// The section sources over a real catalog database file, with the cloud catalog faked and
// the timeline fed by hand: key sets, table-watching queries, counts and album rows.

#include "app/views/data/album_list.h"
#include "app/views/data/album_membership.h"
#include "app/views/data/cloud_trash_catalog.h"
#include "app/views/data/combine_latest.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/media_fingerprints.h"
#include "app/views/data/section_counts.h"
#include "app/views/data/unified_timeline.h"
#include "app/views/data/watch_query.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/views/data/fake_cloud_catalog.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::testing;
using database::Session;
using library::MediaEntry;
using library::MediaKind;

namespace {

// Checks the section sources against a real catalog database while the cloud and the timeline are
// set by hand. A test writes marks or albums, the database's worker reports the changed table, the
// sources run their queries again, and a Seen collects what comes out. Because of the worker,
// tests wait for a value after a write, and where nothing should come they let some time pass and
// compare counts. The album tests share one small timeline with an item already hidden.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Collects what a feed hands out.
template <typename T>
struct Seen {
  std::vector<T> values;
  std::vector<QString> errors;
  // Declared last so that it is destroyed first, before the vectors its callbacks write to.
  core::Subscription sub;

  // The callbacks capture `this`, so a Seen has to stay where it was built for as long as it
  // listens.
  explicit Seen(views::Feed<T> feed) {
    sub = feed.listen([this](const T& v) { values.push_back(v); },
                      [this](std::exception_ptr e) {
                        try {
                          // An exception_ptr cannot be read directly; rethrowing it is the way to
                          // its message.
                          std::rethrow_exception(e);
                        } catch (const std::exception& x) {
                          errors.push_back(QString::fromUtf8(x.what()));
                        }
                      });
  }
  // `count` is the total since listening began, not the number of further values.
  bool waitFor(std::size_t count) {
    return spinUntil([&] { return values.size() >= count; });
  }
};

// Members are built in this order and destroyed in reverse. The store needs the database, and the
// timeline and the key sources need the store, the cloud, the listing and the timers, so a new
// member belongs below whatever it uses.
class SourcesTest : public ::testing::Test {
 protected:
  database::testing::TempDataHome home;
  database::CatalogDatabase db;
  database::CatalogStore store{db};
  FakeCloudCatalog cloud;
  core::ManualClock clock{kT0};
  kit::ManualTimerScheduler timers{clock};
  ManualListing local;
  // Stands in for the fingerprint query, so the timeline's content ids do not depend on the
  // database here.
  core::Publisher<views::ContentIdByKey> fingerprints;
  views::UnifiedTimeline timeline{
      local, cloud, views::Feed<views::ContentIdByKey>::fromStream(fingerprints.stream()), timers,
      appendCloudItems};
  views::HiddenKeysSource hidden{store, cloud};
  views::FavoriteKeysSource favorites{store, cloud};

  // Writes through the catalog's worker, announcing the table as the store's writes do.
  void exec(const QString& sql, const QString& table) {
    // The text and the table name are captured by value because the function runs on the worker.
    // Awaiting it means the row is written when exec() returns.
    const std::string text = sql.toStdString();
    await(db.run([text, table](Session& s) { s.execute(text, {}, {table}); }));
  }
  void hide(const QString& key) {
    exec(
        QStringLiteral("INSERT INTO hidden_model (media_id, created_at) VALUES ('%1', 0)").arg(key),
        QStringLiteral("hidden_model"));
  }
  void favorite(const QStringList& keys) { await(store.favorites.setFavorites(keys, true, kT0)); }
  // Returns the new row's id. An album without a uid takes no cloud items, and one without a cover
  // key gets its cover from its items.
  qint64 addAlbum(const QString& name, qint64 position, std::optional<QString> uid = {},
                  std::optional<QString> cover = {}) {
    database::AlbumModelCompanion album =
        database::AlbumModelCompanion::insert(name, name.toLower(), position, kT0, kT0);
    album.uid = uid;
    album.coverMediaId = cover;
    return await(db.run([album](Session& s) { return s.insert(album); }));
  }
  void addItems(qint64 album, const QStringList& keys) {
    await(store.albums.addItems(album, keys, kT0));
  }
};

TEST_F(SourcesTest, HiddenAndFavouriteKeysFollowTheirTablesAndTheCloudMarks) {
  Seen<QSet<QString>> hiddenKeys(hidden.watchHiddenKeys());
  Seen<QSet<QString>> favoriteKeys(favorites.watchFavoriteKeys());
  // The first readings must be in before anything is written. Otherwise a write could already be
  // part of the first value, and the wait for a second would fail.
  ASSERT_TRUE(hiddenKeys.waitFor(1));
  ASSERT_TRUE(favoriteKeys.waitFor(1));
  EXPECT_TRUE(hiddenKeys.values.back().isEmpty());

  hide(localKey(1));
  ASSERT_TRUE(hiddenKeys.waitFor(2));
  EXPECT_EQ(hiddenKeys.values.back(), QSet<QString>{localKey(1)});
  // Two keys set in one call arrive as one new value, not two.
  favorite({localKey(2), localKey(3)});
  ASSERT_TRUE(favoriteKeys.waitFor(2));
  EXPECT_EQ(favoriteKeys.values.back(), (QSet<QString>{localKey(2), localKey(3)}));

  // Cloud marks join as "c:" keys; a snapshot with the same marks again emits nothing.
  auto marks = std::make_shared<FakeSnapshot>();
  marks->live.insert("hidden", {contentIdOf(5)});
  cloud.publish(marks);
  const std::size_t hiddenBefore = hiddenKeys.values.size();
  const std::size_t favoritesBefore = favoriteKeys.values.size();
  // Checked without waiting: unlike table changes, a cloud snapshot reaches the listeners within
  // publish().
  EXPECT_EQ(hiddenKeys.values.back(),
            (QSet<QString>{localKey(1), views::cloudKeyOf(contentIdOf(5))}));
  // A different object with equal marks, so what is compared has to be the keys and not the
  // snapshot's address.
  auto same = std::make_shared<FakeSnapshot>(*marks);
  cloud.publish(same);
  // Gives a wrongly sent value time to arrive before the counts are compared.
  spin(50);
  EXPECT_EQ(hiddenKeys.values.size(), hiddenBefore);
  EXPECT_EQ(favoriteKeys.values.size(), favoritesBefore);
}

TEST_F(SourcesTest, ATableWatchReportsAFailedRunAndGoesOnQueuingEveryChange) {
  // Expected total: one failed run, one after the table exists, one for the next hide and three
  // for the queued writes, which makes 6 runs and 5 values.
  int runs = 0;
  Seen<qint64> counts(
      views::watchQueryOnTables(db, {QStringLiteral("hidden_model")}, [&runs](Session& s) {
        ++runs;  // on the worker, one run at a time
        return s.selectValue("SELECT COUNT(*) FROM probe").value().toInteger();
      }));
  ASSERT_TRUE(spinUntil([&] { return !counts.errors.empty(); }));
  EXPECT_TRUE(counts.errors.front().contains("probe")) << counts.errors.front().toStdString();

  // Announces no table, so creating the probe starts no run. The hide that follows is what
  // triggers the second, successful one.
  await(db.run([](Session& s) { s.execute("CREATE TABLE probe (x INTEGER)"); }));
  hide(localKey(1));
  ASSERT_TRUE(counts.waitFor(1));
  EXPECT_EQ(counts.values.back(), 0);

  // Three changes reported while a run goes on: three more runs, in order, never two at
  // once. (The writes queue on the worker behind the run, so their reports come during it.)
  const QStringList writes = {"INSERT INTO probe (x) VALUES (1)",
                              "INSERT INTO probe (x) VALUES (2)",
                              "INSERT INTO probe (x) VALUES (3)"};
  hide(localKey(2));
  // The tasks are kept and not awaited one by one, so that all three writes are queued before the
  // first run they cause is over.
  std::vector<QCoro::Task<>> pending;
  for (const QString& sql : writes) {
    pending.push_back(db.run([text = sql.toStdString()](Session& s) {
      s.execute(text, {}, {QStringLiteral("hidden_model")});
    }));
  }
  ASSERT_TRUE(counts.waitFor(5));
  spin(50);
  EXPECT_EQ(counts.values.size(), 5u);
  // The last run starts after the last write was reported, so it counts all three rows.
  EXPECT_EQ(counts.values.back(), 3);
  EXPECT_EQ(runs, 6);
  // A write to another table runs nothing.
  favorite({localKey(9)});
  spin(50);
  EXPECT_EQ(runs, 6);
}

TEST_F(SourcesTest, FingerprintsMapItemKeysToContentIds) {
  Seen<views::ContentIdByKey> rows(views::watchMediaFingerprints(store));
  ASSERT_TRUE(rows.waitFor(1));
  // The map is handed over by pointer; an empty table gives an empty map and not a null one.
  EXPECT_TRUE(rows.values.back()->isEmpty());
  exec(QStringLiteral("INSERT INTO media_fingerprint_model (asset_id, modified_at, size, "
                      "content_id, computed_at) VALUES ('%1', 0, 1, '%2', 0)")
           .arg(localKey(4), contentIdOf(4)),
       "media_fingerprint_model");
  ASSERT_TRUE(rows.waitFor(2));
  EXPECT_EQ(rows.values.back()->value(localKey(4)), contentIdOf(4));
}

TEST_F(SourcesTest, CountsLeaveHiddenItemsOutAndCountFavouriteVideosTwice) {
  // 0: favourite video; 1: hidden favourite video; 2: favourite still; 3: video.
  local.value = listing({localItem(0, MediaKind::video), localItem(1, MediaKind::video),
                         localItem(2), localItem(3, MediaKind::video)});
  // All the marks are written before the source is watched, so the very first value must already
  // be complete.
  favorite({localKey(0), localKey(1), localKey(2)});
  hide(localKey(1));
  views::SectionCountsSource source(timeline, hidden, favorites);
  Seen<views::SectionCounts> counts(source.watch());
  ASSERT_TRUE(counts.waitFor(1));
  views::SectionCounts want;
  // Favourites are items 0 and 2, videos are items 0 and 3. Item 0 counts in both sections, and
  // the hidden item 1 in neither although it is a favourite video.
  want.favorites = {2, localItem(0, MediaKind::video)};
  want.videos = {2, localItem(0, MediaKind::video)};
  want.loaded = true;
  EXPECT_EQ(counts.values.back(), want);

  hide(localKey(0));
  // Item 0 leaves both sections with one write. Each falls from 2 to 1, and its first item moves
  // on to 2 and to 3.
  ASSERT_TRUE(spinUntil([&] { return counts.values.back().videos.count == 1; }));
  EXPECT_EQ(counts.values.back().favorites.count, 1);
  EXPECT_EQ(counts.values.back().favorites.first, localItem(2));
  EXPECT_EQ(counts.values.back().videos.first, localItem(3, MediaKind::video));
}

TEST(SectionCountsPass, CountsWithFirstItems) {
  const auto timeline =
      listing({localItem(0), localItem(1, MediaKind::video), localItem(2, MediaKind::video)},
              /*loaded=*/false);
  // The second argument holds the hidden keys and the third the favourites. With no favourites the
  // count is 0 and there is no first item.
  const views::SectionCounts none = views::countSections(timeline, {}, {});
  EXPECT_EQ(none.favorites.count, 0);
  EXPECT_FALSE(none.favorites.first);
  EXPECT_EQ(none.videos.count, 2);
  EXPECT_EQ(none.videos.first, localItem(1, MediaKind::video));
  // Passed on from the listing: items can be counted while loading is still under way.
  EXPECT_FALSE(none.loaded);
  EXPECT_EQ(views::countSections(timeline, {localKey(1), localKey(2)}, {}).videos.count, 0);
}

// The album fixture. Timeline, newest first:
//   L0 f:0 (content X), L1 f:1 (hidden), L2 f:2 (content Y), C3 c:Z (cloud only), L4 f:4.
class AlbumSourcesTest : public SourcesTest {
 protected:
  const QString X = contentIdOf(100), Y = contentIdOf(200), Z = contentIdOf(300);

  // Items stand in the order given, and the tests refer to them by position. The cloud-only item
  // at position 3 has a key made from its own content id.
  void SetUp() override {
    local.value =
        listing({localItem(0, MediaKind::image, X), localItem(1), localItem(2, MediaKind::image, Y),
                 entry(views::cloudKeyOf(Z), 3, MediaKind::image, Z), localItem(4)});
    hide(localKey(1));
  }
};

TEST_F(AlbumSourcesTest, AlbumRowsCountVisibleItemsOnceAndPickTheirCovers) {
  // A: f:0 and c:X are one item; f:1 is hidden (and the cover); f:99 is in no timeline.
  const qint64 a = addAlbum("A", 0, QStringLiteral("uidA"), localKey(1));
  // c:X names the content of f:0, so the two keys count once; with f:1 hidden and f:99 unknown,
  // the album has 1 item.
  addItems(a, {localKey(0), views::cloudKeyOf(X), localKey(1), localKey(99)});
  // B: its cover left the library: the newest visible item instead.
  const qint64 b = addAlbum("B", 1, std::nullopt, localKey(77));
  // Added in the order 4, 2, yet the cover must be item 2: the timeline's order decides, not the
  // album's.
  addItems(b, {localKey(4), localKey(2)});
  // C: a cloud cover key found by its content id, not the first item.
  const qint64 c = addAlbum("C", 2, std::nullopt, views::cloudKeyOf(Y));
  // No item in the timeline has the key c:Y. It leads to f:2, which carries content id Y, and both
  // the count and the cover rely on that.
  addItems(c, {localKey(0), views::cloudKeyOf(Y)});
  // D: nothing visible.
  const qint64 d = addAlbum("D", 3);
  addItems(d, {localKey(1)});

  views::AlbumMembershipSource membership(store, cloud);
  views::AlbumListSource source(membership, timeline, hidden);
  Seen<std::vector<views::AlbumSummary>> rows(source.watch());
  ASSERT_TRUE(rows.waitFor(1));
  // Reads the latest value at each call, so it can be used inside a wait. An unknown id fails the
  // test but still returns an empty row.
  auto summary = [&](qint64 id) {
    for (const auto& row : rows.values.back()) {
      if (row.id == id) return row;
    }
    ADD_FAILURE() << "no row " << id;
    return views::AlbumSummary{};
  };
  // Album D keeps its row although it has nothing visible to show.
  ASSERT_EQ(rows.values.back().size(), 4u);
  EXPECT_EQ(rows.values.back()[0].name, "A");
  EXPECT_EQ(summary(a).itemCount, 1);
  // The chosen cover f:1 is hidden, so the newest visible item of the album takes its place.
  EXPECT_EQ(summary(a).coverItem, local.value.items()[0]);
  EXPECT_EQ(summary(b).itemCount, 2);
  EXPECT_EQ(summary(b).coverItem, local.value.items()[2]);
  EXPECT_EQ(summary(c).itemCount, 2);
  EXPECT_EQ(summary(c).coverItem, local.value.items()[2]);
  EXPECT_EQ(summary(d).itemCount, 0);
  EXPECT_FALSE(summary(d).coverItem);

  // Cloud album items join by album uid; malformed keys and unknown uids add nothing.
  auto snapshot = std::make_shared<FakeSnapshot>();
  // A key is an album uid, a colon and a content id. Only the first is complete and names a known
  // album; it adds the item at position 3 to A. The others lack an id, a uid or a colon, or name a
  // uid no album has.
  snapshot->live.insert(
      "album_item", {QStringLiteral("uidA:") + Z, QStringLiteral("uidA:"), QStringLiteral(":") + Y,
                     QStringLiteral("x"), QStringLiteral("nouid:") + Y});
  cloud.publish(snapshot);
  ASSERT_TRUE(spinUntil([&] { return summary(a).itemCount == 2; }));
  EXPECT_EQ(summary(b).itemCount, 2);
  EXPECT_EQ(summary(c).itemCount, 2);
  EXPECT_EQ(summary(d).itemCount, 0);

  // Hiding the cover's fallback moves it on.
  hide(localKey(0));
  // Hiding f:0 also takes away c:X, which is the same item. Only the cloud item is left, and it
  // becomes the cover.
  ASSERT_TRUE(spinUntil([&] { return summary(a).itemCount == 1; }));
  EXPECT_EQ(summary(a).coverItem, local.value.items()[3]);
}

TEST_F(AlbumSourcesTest, MembershipAddsCloudItemsOnlyToAlbumsWithThatUid) {
  const std::vector<database::AlbumModelData> albums = {[] {
                                                          database::AlbumModelData row;
                                                          row.id = 1;
                                                          row.uid = QStringLiteral("u1");
                                                          return row;
                                                        }(),
                                                        [] {
                                                          database::AlbumModelData row;
                                                          row.id = 2;
                                                          return row;
                                                        }()};
  // Maps an album's id to its keys. Album 1 has no entry here, so a cloud item for it must create
  // one.
  const views::AlbumMembership local{{2, {localKey(1)}}};
  struct Case {
    QSet<QString> keys;
    views::AlbumMembership want;
  };
  // The split is at the first colon: "u1:a:b" is uid u1 with content id a:b. Album 2 has no uid
  // and stays as it was in every case.
  const Case cases[] = {
      {{}, local},
      {{"u1:abc"}, {{1, {"c:abc"}}, {2, {localKey(1)}}}},
      {{"u1:", ":abc", "abc", "u2:abc"}, local},
      {{"u1:a:b"}, {{1, {"c:a:b"}}, {2, {localKey(1)}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(views::withCloudAlbumItems(local, albums, c.keys), c.want)
        << QStringList(c.keys.values()).join(' ').toStdString();
  }
}

TEST_F(AlbumSourcesTest, CombinedFeedsWaitForTheFirstCatalogSnapshot) {
  views::CloudTrashCatalog trash(cloud);
  Seen<int> combined(views::combineLatest(
      [](const std::vector<views::AlbumListEntry>& entries, const views::SnapshotRef&) {
        return int(entries.size());
      },
      views::AlbumMembershipSource(store, cloud).watchAlbumEntries(), trash.watchCatalog()));
  // The album list has its value by the end of the wait. The combination stays silent because the
  // trash feed gives nothing until a snapshot is published, even though the fake has an empty one
  // from the start.
  addAlbum("A", 0);
  spin(100);
  EXPECT_TRUE(combined.values.empty());
  cloud.publish(std::make_shared<FakeSnapshot>());
  // No wait is needed: the snapshot was the one missing input, so publishing it yields a single
  // result at once, with the count of one album.
  ASSERT_EQ(combined.values.size(), 1u);
  EXPECT_EQ(combined.values.back(), 1);
}

}  // namespace
