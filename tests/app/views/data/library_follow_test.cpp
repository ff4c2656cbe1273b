// The timeline and the sources as the app wires them today: over the real library index,
// its databases and the catalog, with no cloud account bound; and a folder section read
// from the library index file page by page.

#include "app/database/library_index_dao.h"
#include "app/library/library_index.h"
#include "app/library/library_link_cleanup.h"
#include "app/views/data/album_list.h"
#include "app/views/data/folder_section_source.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/media_fingerprints.h"
#include "app/views/data/section_counts.h"
#include "app/views/data/unified_timeline.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora;
using vellora::database::testing::imageRow;
using vellora::testing::await;
using vellora::testing::LibraryRig;
using vellora::testing::spinUntil;

namespace {

// Runs the views' sources over real databases and a real library index, without a cloud account.
// Rows are written to the library database and marks to the catalog; the sources read both, and
// the tests listen to their feeds and wait for the expected value. The folder tests go round the
// index's listing and read pages of rows straight from the library database, first through the
// folder source and then through its reader alone.
const QString kRoot = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kBase = 1'700'000'000;

// Pads the number to 32 digits, so keys sort as text in the order of their numbers.
QString itemId(int i) {
  return QStringLiteral("f:%1").arg(i, 32, 10, QLatin1Char('0'));
}

// Item i is taken i seconds after the base time, so a higher number is a newer item. Each tenth
// one is a video: 2500 rows hold 250, from item 0 to item 2490.
std::vector<database::LibraryItemRow> rows(int count) {
  std::vector<database::LibraryItemRow> out;
  for (int i = 0; i < count; ++i) {
    database::LibraryItemRow r = imageRow(itemId(i), kRoot, QStringLiteral("p/%1.jpg").arg(i),
                                          QDateTime::fromSecsSinceEpoch(kBase + i), 1000);
    if (i % 10 == 0) r.kind = QStringLiteral("video");
    out.push_back(r);
  }
  return out;
}

TEST(ViewsOverTheLibrary, TheTimelineIsTheIndexAndTheSourcesFollowIt) {
  // Each object below holds on to ones declared above it, so the order of these declarations is
  // also the order they need for building and, in reverse, for teardown.
  LibraryRig lib;
  database::LibraryIndexDao dao{lib.libraryDb};
  library::LibraryLinkCleanup cleanup{lib.catalog};
  library::LibraryIndex index{*lib.service, cleanup, lib.timers};
  views::IndexListing listing{index};
  views::UnboundCloudCatalog cloud;
  views::UnifiedTimeline timeline{listing, cloud, views::watchMediaFingerprints(lib.catalog),
                                  lib.timers, views::localItemsOnlyMerge};
  views::HiddenKeysSource hidden{lib.catalog, cloud};
  views::FavoriteKeysSource favorites{lib.catalog, cloud};
  views::SectionCountsSource counts{timeline, hidden, favorites};
  views::AlbumMembershipSource membership{lib.catalog, cloud};
  views::AlbumListSource albums{membership, timeline, hidden};

  // Written before the index loads. 2500 rows make two full pages of 1000 and one of 500, which is
  // what the page list further down expects.
  await(dao.insertLibraryItems(rows(2500)));
  // Item 2490 (a video, the newest) is hidden and a favourite; 2480 is a favourite video.
  await(lib.catalog.favorites.setFavorites({itemId(2490), itemId(2480)}, true,
                                           lib.manualClock.now()));
  // Naming the table along with the statement is what tells the queries watching it to run again.
  await(lib.catalogDb.run([](database::Session& s) {
    s.execute("INSERT INTO hidden_model (media_id, created_at) VALUES (?, 0)",
              {database::DbValue(itemId(2490))}, {QStringLiteral("hidden_model")});
  }));
  const QDateTime at = lib.manualClock.now();
  // The insert returns the new album's row id, needed to add the items. The time is captured by
  // value because the function runs on the database's worker.
  const qint64 album = await(lib.catalogDb.run([at](database::Session& s) {
    return s.insert(database::AlbumModelCompanion::insert("Trip", "trip", 0, at, at));
  }));
  // One of the two items is hidden, so the album must show a count of 1 and take item 5 as its
  // cover.
  await(lib.catalog.albums.addItems(album, {itemId(2490), itemId(5)}, lib.manualClock.now()));

  std::vector<library::LibraryIndexState> seen;
  // Listening starts before the index is awaited; otherwise the values of the early pages would be
  // missed.
  auto timelineFeed = timeline.watch();
  auto watching =
      timelineFeed.listen([&](const library::LibraryIndexState& v) { seen.push_back(v); });
  std::optional<views::SectionCounts> lastCounts;
  auto countsFeed = counts.watch();
  auto counting = countsFeed.listen([&](const views::SectionCounts& c) { lastCounts = c; });
  std::vector<views::AlbumSummary> lastAlbums;
  auto albumsFeed = albums.watch();
  auto listing2 =
      albumsFeed.listen([&](const std::vector<views::AlbumSummary>& a) { lastAlbums = a; });

  await(index.ready());
  // Every page of the load reached the timeline as it was published (the fingerprints' first
  // reading republishes the value of its time once more).
  std::vector<std::pair<std::size_t, bool>> sizes;
  // Only neighbours with the same size and loaded flag are folded together. The repeated value may
  // come at any step of the load, and without this the list would depend on timing.
  for (const auto& v : seen) {
    if (sizes.empty() || sizes.back() != std::pair(v.items().size(), v.loaded())) {
      sizes.emplace_back(v.items().size(), v.loaded());
    }
  }
  // Completion is a value of its own: all 2500 items are there once with loaded false and then
  // again with loaded true.
  const std::vector<std::pair<std::size_t, bool>> pages = {
      {0, false}, {1000, false}, {2000, false}, {2500, false}, {2500, true}};
  EXPECT_EQ(sizes, pages);
  EXPECT_EQ(timeline.current(), index.state());
  EXPECT_FALSE(timeline.current().withCloud());

  // The optional is tested first because the predicate also runs before any counts have arrived.
  ASSERT_TRUE(spinUntil([&] { return lastCounts && lastCounts->loaded; }));
  // Two favourites were set, but 2490 is hidden, which leaves 2480.
  EXPECT_EQ(lastCounts->favorites.count, 1);
  EXPECT_EQ(lastCounts->favorites.first->key(), itemId(2480));
  // 250 videos less the hidden 2490. The newest visible one is then 2480, ten seconds older.
  EXPECT_EQ(lastCounts->videos.count, 249);
  EXPECT_EQ(lastCounts->videos.first->key(), itemId(2480));

  // An empty list has no first row, so emptiness is tested before the count is read.
  ASSERT_TRUE(spinUntil([&] { return !lastAlbums.empty() && lastAlbums[0].itemCount == 1; }));
  EXPECT_EQ(lastAlbums[0].name, "Trip");
  EXPECT_EQ(lastAlbums[0].coverItem->key(), itemId(5));

  // Taking an item out of the index reaches the counts.
  index.dropItems({itemId(2480)});
  ASSERT_TRUE(spinUntil([&] { return lastCounts->favorites.count == 0; }));
  // 2480 was both the one visible favourite and a visible video, so favourites fall from 1 to 0
  // and videos from 249 to 248.
  EXPECT_EQ(lastCounts->videos.count, 248);
}

// Counts the pages it reads.
class CountingReader final : public views::FolderItemsReader {
 public:
  using FolderItemsReader::FolderItemsReader;
  // Mutable because readPage() is const and still has to record its call.
  mutable QList<QPair<int, int>> pages;
  // Not a coroutine itself: the range is recorded at the call, and the base class's task is handed
  // on unchanged. `to` is exclusive, so 0 to 1000 asks for 1000 rows.
  QCoro::Task<std::vector<library::MediaEntry>> readPage(QString folderId, int from,
                                                         int to) const override {
    pages.append({from, to});
    return FolderItemsReader::readPage(std::move(folderId), from, to);
  }
};

}  // namespace

TEST(FolderSectionSource, ReadsTheFolderInPagesNewestFirstWithoutHiddenItems) {
  LibraryRig lib;
  database::LibraryIndexDao dao{lib.libraryDb};
  std::vector<database::LibraryItemRow> folderRows;
  for (int i = 0; i < 2500; ++i) {
    folderRows.push_back(imageRow(itemId(i), kRoot, QStringLiteral("trip/%1.jpg").arg(i),
                                  QDateTime::fromSecsSinceEpoch(kBase + i)));
  }
  // These ten rows share the root but lie in another folder. They are newer than all the trip
  // rows, so one let in by mistake would show at the front.
  for (int i = 2500; i < 2510; ++i) {
    folderRows.push_back(imageRow(itemId(i), kRoot, QStringLiteral("home/%1.jpg").arg(i),
                                  QDateTime::fromSecsSinceEpoch(kBase + i)));
  }
  await(dao.insertLibraryItems(folderRows));
  await(lib.catalogDb.run([](database::Session& s) {
    s.execute("INSERT INTO hidden_model (media_id, created_at) VALUES (?, 0)",
              {database::DbValue(itemId(2499))}, {QStringLiteral("hidden_model")});
  }));

  views::UnboundCloudCatalog cloud;
  views::HiddenKeysSource hidden{lib.catalog, cloud};
  views::FavoriteKeysSource favorites{lib.catalog, cloud};
  CountingReader reader{*lib.service};
  vellora::testing::ManualListing local;
  // The listing is loaded but empty, so the items the source reports can only come from the
  // reader.
  local.value = vellora::testing::listing({}, /*loaded=*/true);
  views::FolderSectionSource source{reader, local, favorites, hidden};

  std::vector<views::SectionContents> seen;
  auto feed = source.watch(kRoot + QStringLiteral("/trip"));
  auto watching = feed.listen([&](const views::SectionContents& c) { seen.push_back(c); });
  ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }));
  // The last range asks for 1000 rows and gets 500; no fourth page is requested after that short
  // one.
  EXPECT_EQ(reader.pages, (QList<QPair<int, int>>{{0, 1000}, {1000, 2000}, {2000, 3000}}));
  // Refers into `seen`, so it must not be used once a further value has made that vector grow.
  const library::IndexItemList& items = seen.back().items;
  // 2500 rows in the folder less the hidden one. That was the newest, so the list starts at 2498.
  ASSERT_EQ(items.size(), 2499u);
  EXPECT_EQ(items.front().key(), itemId(2498));
  EXPECT_EQ(items.back().key(), itemId(0));
  QSet<QString> keys;
  for (const library::MediaEntry& e : items) {
    keys.insert(e.key());
    EXPECT_EQ(e.origin(), library::MediaOrigin::device);
  }
  // As many distinct keys as items: no row was read twice where two pages meet.
  EXPECT_EQ(keys.size(), 2499);
  EXPECT_TRUE(seen.back().loaded);

  // A new listing value reads the folder again.
  folderRows.clear();
  folderRows.push_back(imageRow(itemId(9000), kRoot, QStringLiteral("trip/new.jpg"),
                                QDateTime::fromSecsSinceEpoch(kBase + 9000)));
  await(dao.insertLibraryItems(folderRows));
  // The listing is as empty as before; publishing it is the signal to read again, whatever it
  // holds.
  local.publish(vellora::testing::listing({}, true));
  // 2501 rows less the hidden one. They still fit in three pages, which brings the recorded reads
  // from 3 to 6.
  ASSERT_TRUE(spinUntil([&] { return seen.back().items.size() == 2500; }));
  EXPECT_EQ(seen.back().items.front().key(), itemId(9000));
  EXPECT_EQ(reader.pages.size(), 6);
}

// A page that starts where the reader's last page of that folder ended goes on after that
// page's last row: rows that leave before it shift nothing. A page anywhere else is counted
// off from the folder's first row.
TEST(FolderItemsReader, APageGoesOnAfterThePageBeforeWhateverLeftBeforeIt) {
  LibraryRig lib;
  database::LibraryIndexDao dao{lib.libraryDb};
  std::vector<database::LibraryItemRow> folderRows;
  // Times repeat within 100 seconds while the padded paths rise with the number. The expected
  // pages run by number, so it is the path that orders them, and "trip/0010" sorts after
  // "trip/0009".
  for (int i = 0; i < 2500; ++i) {
    folderRows.push_back(imageRow(itemId(i), kRoot,
                                  QStringLiteral("trip/%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                  QDateTime::fromSecsSinceEpoch(kBase + (i * 7) % 100)));
  }
  await(dao.insertLibraryItems(folderRows));
  views::FolderItemsReader reader{*lib.service};
  const QString folder = kRoot + QStringLiteral("/trip");
  const auto keysOf = [](const std::vector<library::MediaEntry>& items) {
    QStringList keys;
    for (const library::MediaEntry& item : items) keys << item.key();
    return keys;
  };
  const auto ids = [](int first, int count) {
    QStringList keys;
    for (int i = first; i < first + count; ++i) keys << itemId(i);
    return keys;
  };

  // Leaves the reader at position 1000, after item 999; the first case below depends on that.
  EXPECT_EQ(keysOf(await(reader.readPage(folder, 0, 1000))), ids(0, 1000));
  // Removes items 0 to 9, all of them before the place the reader has reached.
  await(lib.libraryDb.run([](database::Session& s) {
    s.execute("DELETE FROM library_item_model WHERE rel_path < ?",
              {database::DbValue(QStringLiteral("trip/0010"))},
              {QStringLiteral("library_item_model")});
  }));

  struct Case {
    int from;
    int to;
    QStringList keys;
  };
  // The cases run in this order on one reader, as each moves its place. The page at 1000 goes on
  // after item 999 and starts with item 1000; counting off would give 1010. The page at 0 does not
  // follow the one ending at 3000, so it is counted off and starts with item 10, and for the same
  // reason position 500 is item 510.
  for (const Case& c : std::vector<Case>{{1000, 2000, ids(1000, 1000)},
                                         {2000, 3000, ids(2000, 500)},
                                         {0, 1000, ids(10, 1000)},
                                         {500, 600, ids(510, 100)}}) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(keysOf(await(reader.readPage(folder, c.from, c.to))), c.keys);
  }
}
