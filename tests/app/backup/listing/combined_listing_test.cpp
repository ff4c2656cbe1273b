// The combined listing over small listings and catalogs: which items the cloud holds too, which
// records become cloud-only items, duplicates told by time and size, the order and the loaded
// flag, and items already right kept as they are.

#include "app/backup/listing/combined_listing.h"

#include <gtest/gtest.h>

#include <QHash>

#include <memory>
#include <vector>

using namespace vellora;
using library::LibraryIndexState;
using library::MediaEntry;
using library::MediaOrigin;

namespace {

// The tests build a few library items and catalog records, let merge() pass them to
// backup::mergeLocalAndCloud, and compare the result as short strings made by shown(). Whether an
// item counts as hashed depends only on its key being in Inputs::ids. That map and the capture
// times and sizes decide what is joined, hidden or added. This constant lies on a whole second on
// purpose: at such a time a record is hidden only by a one-to-one match, while at times such as
// kNoon + 250 one or more equal unhashed items suffice. The last test feeds a merged state back
// in, to check that a second merge reuses the item objects.
constexpr qint64 kNoon = 1'717'243'200'000;  // 2024-06-01T12:00:00Z, a whole second

// Pads the number with zeros to 32 digits, so 1 becomes "f:" with 31 zeros and a final 1. shown()
// turns that back into "f1".
QString localKey(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
}

// The default size equals that of record(), so an item and a record of one time are twins unless a
// case changes the size. Neither content id nor origin is set here; both are for the merge to fill
// in.
MediaEntry localItem(int n, qint64 ms, int width = 4000, int height = 3000) {
  MediaEntry::Fields f;
  f.key = localKey(n);
  f.takenTime = QDateTime::fromMSecsSinceEpoch(ms);
  f.width = width;
  f.height = height;
  f.name = QStringLiteral("IMG_%1.JPG").arg(n);
  return MediaEntry(f);
}

// The id also gives the name, so "aa" is named "aa.jpg". A trashed record still has its full media
// data and differs only in the two trash fields, which are set together.
database::CatalogMediaEntry record(const QString& id, qint64 ms, int width = 4000,
                                   int height = 3000, bool trashed = false) {
  database::CatalogMedia media;
  media.takenAt = ms;
  media.width = width;
  media.height = height;
  media.name = id + QStringLiteral(".jpg");
  media.mime = QStringLiteral("image/jpeg");
  if (trashed) {
    media.trashedAt = ms + 1;
    media.trashedBy = database::TrashedBy::user;
  }
  // The stamp is the same for every record whatever its time, so no expected order can come from
  // it.
  return {id, media, QStringLiteral("0001717243200000-0000-device"), false, {}};
}

struct Inputs {
  std::vector<MediaEntry> local;  // newest first
  std::vector<database::CatalogMediaEntry> records;
  // A key missing here means an unhashed item. A key mapped to an id that no record has, such as
  // "zz", means a hashed item the cloud does not hold.
  QHash<QString, QString> ids;  // item key to content id
};

// The two flags are passed separately: one to the merge for the catalog, one into the listing for
// the library. They default to true so that the table cases need only their data.
LibraryIndexState merge(const Inputs& in, bool catalogLoaded = true, bool listingLoaded = true) {
  const LibraryIndexState listing(library::IndexItemList(in.local),
                                  library::MediaAccess::authorized, listingLoaded);
  return backup::mergeLocalAndCloud(
      catalogLoaded, std::make_shared<const std::vector<database::CatalogMediaEntry>>(in.records),
      std::make_shared<const views::ContentIdIndex>(in.ids), listing);
}

// "key origin contentId" per item, in order.
std::vector<std::string> shown(const LibraryIndexState& state) {
  std::vector<std::string> out;
  for (const MediaEntry& item : state.items()) {
    // The last branch takes every origin other than both and cloud, so it prints "device" for
    // anything else.
    const char* origin = item.origin() == MediaOrigin::both    ? "both"
                         : item.origin() == MediaOrigin::cloud ? "cloud"
                                                               : "device";
    QString key = item.key();
    // toInt() drops the padding zeros, so the key of item 12 would print as "f12". Cloud keys such
    // as "c:aa" keep their colon and stay as they are.
    if (key.startsWith("f:")) key = QStringLiteral("f") + QString::number(key.mid(2).toInt());
    out.push_back((key + u' ' + QString::fromLatin1(origin) + u' ' +
                   item.contentId().value_or(QStringLiteral("-")))
                      .toStdString());
  }
  return out;
}

struct MergeCase {
  const char* name;
  Inputs in;
  std::vector<std::string> expected;
};

TEST(CombinedListingTest, MergeTable) {
  // Expected rows follow time first, then the greater key. With f1, "aa" and "bb" all at kNoon,
  // "f:" sorts above "c:" and "c:bb" above "c:aa", which gives f1, bb, aa. In the last case "bb"
  // is 10 by 10 so that it is no twin of f2; otherwise it would be hidden and the tie at kNoon
  // would not be seen.
  const std::vector<MergeCase> cases = {
      {"a hashed item the catalog holds is both; the record adds nothing",
       {{localItem(1, kNoon)}, {record("aa", kNoon)}, {{localKey(1), "aa"}}},
       {"f1 both aa"}},
      {"a hashed item the catalog lacks is device, with its content id",
       {{localItem(1, kNoon)}, {}, {{localKey(1), "aa"}}},
       {"f1 device aa"}},
      {"a trashed record adds nothing and leaves its library item on the device",
       {{localItem(1, kNoon)},
        {record("aa", kNoon, 4000, 3000, true), record("bb", kNoon - 5)},
        {{localKey(1), "aa"}}},
       {"f1 device aa", "c:bb cloud bb"}},
      {"one unhashed item and one record of the same second and size show once",
       {{localItem(1, kNoon)}, {record("aa", kNoon)}, {}},
       {"f1 device -"}},
      {"two unhashed candidates: the record shows as well",
       {{localItem(2, kNoon), localItem(1, kNoon)}, {record("aa", kNoon)}, {}},
       {"f2 device -", "f1 device -", "c:aa cloud aa"}},
      {"two records of that second: both show",
       {{localItem(1, kNoon)}, {record("aa", kNoon), record("bb", kNoon)}, {}},
       {"f1 device -", "c:bb cloud bb", "c:aa cloud aa"}},
      {"another size is no twin",
       {{localItem(1, kNoon)}, {record("aa", kNoon, 3000, 4000)}, {}},
       {"f1 device -", "c:aa cloud aa"}},
      {"to the millisecond, any unhashed item of that time and size hides the record",
       {{localItem(2, kNoon + 250), localItem(1, kNoon + 250)}, {record("aa", kNoon + 250)}, {}},
       {"f2 device -", "f1 device -"}},
      {"a millisecond off is no twin",
       {{localItem(1, kNoon + 250)}, {record("aa", kNoon + 251)}, {}},
       {"c:aa cloud aa", "f1 device -"}},
      {"a hashed item is no twin candidate",
       {{localItem(1, kNoon)}, {record("aa", kNoon)}, {{localKey(1), "zz"}}},
       {"f1 device zz", "c:aa cloud aa"}},
      {"cloud-only items of one moment: the greater key first",
       {{}, {record("aa", kNoon), record("cc", kNoon), record("bb", kNoon)}, {}},
       {"c:cc cloud cc", "c:bb cloud bb", "c:aa cloud aa"}},
      {"newest first across both lists; at one moment by key (f after c)",
       {{localItem(3, kNoon + 2000), localItem(2, kNoon), localItem(1, kNoon - 2000)},
        {record("aa", kNoon + 1000), record("bb", kNoon, 10, 10), record("cc", kNoon - 3000)},
        {}},
       {"f3 device -", "c:aa cloud aa", "f2 device -", "c:bb cloud bb", "f1 device -",
        "c:cc cloud cc"}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LibraryIndexState merged = merge(c.in);
    EXPECT_EQ(shown(merged), c.expected);
    // This holds for each case, including the one whose catalog has no records at all.
    EXPECT_TRUE(merged.withCloud());
  }
}

// Turning off either side alone must clear loaded(). The access value has to come through the
// merge unchanged from the listing.
TEST(CombinedListingTest, LoadedOnlyWhenBothSidesAre) {
  const Inputs in{{localItem(1, kNoon)}, {record("aa", kNoon - 1000)}, {}};
  EXPECT_TRUE(merge(in, true, true).loaded());
  EXPECT_FALSE(merge(in, false, true).loaded());
  EXPECT_FALSE(merge(in, true, false).loaded());
  EXPECT_EQ(merge(in, true, true).access(), library::MediaAccess::authorized);
}

TEST(CombinedListingTest, CloudEntryCarriesTheRecord) {
  database::CatalogMediaEntry video = record("dd", kNoon + 7);
  // Only kind, duration and mime are changed, so the name checked below is still "dd.jpg" from
  // record().
  video.media->kind = database::CloudMediaKind::video;
  video.media->durationMs = 4200;
  video.media->mime = QStringLiteral("video/mp4");
  const MediaEntry item = backup::cloudEntry(video.contentId, *video.media);
  EXPECT_EQ(item.key(), "c:dd");
  EXPECT_EQ(item.kind(), library::MediaKind::video);
  EXPECT_EQ(item.takenMs(), kNoon + 7);
  EXPECT_EQ(item.duration().count(), 4200);
  EXPECT_EQ(item.mime(), "video/mp4");
  EXPECT_EQ(item.name(), "dd.jpg");
  EXPECT_EQ(item.origin(), MediaOrigin::cloud);
  EXPECT_EQ(item.contentId(), "dd");
  // takenMs() returns the record's time while takenAtMs() tests false, so the two can't stand in
  // for each other on a cloud item.
  EXPECT_FALSE(item.takenAtMs());
  database::CatalogMedia live = *record("ee", kNoon).media;
  // The library side shows a live record as a plain image.
  live.kind = database::CloudMediaKind::live;
  EXPECT_EQ(backup::cloudEntry("ee", live).kind(), library::MediaKind::image);
}

// Items whose content id and origin are already right come back as the very same objects, and
// a changed item keeps everything else.
TEST(CombinedListingTest, ItemsAlreadyRightAreKeptAsTheyAre) {
  // Item 2 has an id the catalog holds and becomes both; item 1 has "bb", which no record carries,
  // and stays on the device. One item of each kind is thus merged twice.
  Inputs in{{localItem(2, kNoon), localItem(1, kNoon - 1000)},
            {record("aa", kNoon)},
            {{localKey(2), "aa"}, {localKey(1), "bb"}}};
  const LibraryIndexState first = merge(in);
  ASSERT_EQ(shown(first), (std::vector<std::string>{"f2 both aa", "f1 device bb"}));
  EXPECT_EQ(first.items()[0].name(), "IMG_2.JPG");
  EXPECT_EQ(first.items()[0].takenMs(), kNoon);
  EXPECT_EQ(first.items()[0].width(), 4000);

  // These are new shared objects with the same content as in the first merge, so reuse can't rest
  // on the inputs being the same pointers.
  const auto records = std::make_shared<const std::vector<database::CatalogMediaEntry>>(in.records);
  const auto ids = std::make_shared<const views::ContentIdIndex>(in.ids);
  const LibraryIndexState again = backup::mergeLocalAndCloud(true, records, ids, first);
  ASSERT_EQ(again.items().size(), 2u);
  // Comparing addresses tells a kept object from an equal copy. first is still alive here, so its
  // addresses can't have been given to new items.
  EXPECT_EQ(&again.items()[0], &first.items()[0]);
  EXPECT_EQ(&again.items()[1], &first.items()[1]);
}

}  // namespace
