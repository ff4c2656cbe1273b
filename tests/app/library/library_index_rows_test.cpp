// How library rows read in the listing, and the merge of newest-first lists. Registered in
// two time zones: a capture time with a zone offset must read the same in both.

#include "app/library/index_item_list.h"
#include "app/library/item_listing.h"
#include "tests/app/library/library_rig.h"

#include <gtest/gtest.h>

#include <random>

using namespace vellora::library;
using vellora::database::LibraryItemRow;
using vellora::database::testing::imageRow;
using vellora::testing::LibraryRig;

namespace {

// The date given here ends up as the row's modifiedAt, which the cases below shift or compare
// against. Rows made here share one id, so a second row stands for the same item with only its
// path or other fields changed.
LibraryItemRow still(const QString& relPath) {
  return imageRow(QStringLiteral("f:0123456789abcdef0123456789abcdef"), QStringLiteral("root"),
                  relPath, QDateTime(QDate(2024, 5, 1), QTime(3, 0), Qt::UTC), 1);
}

TEST(ItemFromRow, ReadsARowAsTheListingShowsIt) {
  LibraryRig rig;
  auto& service = *rig.service;
  // One row of the table: change edits a fresh base row, check reads the entry made from it. A
  // field that change leaves alone keeps its base value.
  struct Case {
    const char* what;
    std::function<void(LibraryItemRow&)> change;
    std::function<void(const MediaEntry&)> check;
  };
  const Case cases[] = {
      {"orientation 6 swaps width and height",
       [](auto& r) {
         r.width = 4000;
         r.height = 3000;
         r.orientation = 6;
       },
       [](const MediaEntry& e) {
         EXPECT_EQ(e.width(), 3000);
         EXPECT_EQ(e.height(), 4000);
       }},
      {"orientation 3 and unknown sizes",
       [](auto& r) {
         r.width = 4000;
         // The height is left unset and must read as 0, while orientation 3, a half turn, leaves
         // the width where it is.
         r.orientation = 3;
       },
       [](const MediaEntry& e) {
         EXPECT_EQ(e.width(), 4000);
         EXPECT_EQ(e.height(), 0);
       }},
      {"noon at UTC+09:00 reads noon here",
       [](auto& r) {
         r.takenAt = QDateTime(QDate(2024, 5, 1), QTime(3, 0), Qt::UTC);
         // 540 minutes are nine hours, so 03:00 UTC becomes 12:00, and that clock reading is
         // expected whatever zone the test runs in.
         r.tzOffsetMin = 540;
         // Three days apart, so that an entry dated by the file time would read 4 May and fail.
         r.modifiedAt = r.takenAt.addDays(3);
       },
       [](const MediaEntry& e) {
         EXPECT_EQ(e.takenTime().timeSpec(), Qt::LocalTime);
         EXPECT_EQ(e.takenTime().date(), QDate(2024, 5, 1));
         EXPECT_EQ(e.takenTime().time(), QTime(12, 0));
         // This is still 03:00 UTC, the true instant: only takenTime carries the shifted clock
         // reading.
         EXPECT_EQ(e.takenAtMs(), 1'714'532'400'000);
         EXPECT_EQ(e.tzOffsetMin(), 540);
         EXPECT_FALSE(e.isFloatingTime());
       }},
      {"a wall-clock time that Berlin skips is still a time, one that sorts",
       [](auto& r) {
         r.takenAt = QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
         r.tzOffsetMin = 60;  // 02:30 there
       },
       [](const MediaEntry& e) {
         ASSERT_TRUE(e.takenTime().isValid());
         EXPECT_EQ(e.takenTime().date(), QDate(2024, 3, 31));
         const QTime shown = e.takenTime().time();
         // In Berlin the clocks jump from 02:00 to 03:00 that night, so 02:30 does not exist and
         // may come out as 03:30; a zone without that gap shows 02:30.
         EXPECT_TRUE(shown == QTime(2, 30) || shown == QTime(3, 30))
             << shown.toString().toStdString();
         // 01:00 exists in both cases, so the skipped time has to sort after it.
         EXPECT_LT(QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::LocalTime), e.takenTime());
       }},
      {"no zone: the stored instant, local; floating when it is not the file time",
       [](auto& r) { r.takenAt = r.modifiedAt.addSecs(-60); },
       [](const MediaEntry& e) {
         // QDateTime equality compares instants, so a UTC value can match a local one; the time
         // spec needs the check of its own below.
         EXPECT_EQ(e.takenTime(), QDateTime(QDate(2024, 5, 1), QTime(2, 59), Qt::UTC));
         EXPECT_EQ(e.takenTime().timeSpec(), Qt::LocalTime);
         EXPECT_EQ(e.takenAtMs(), std::nullopt);
         EXPECT_TRUE(e.isFloatingTime());
       }},
      {"no capture time of its own: not floating", [](auto&) {},
       [](const MediaEntry& e) { EXPECT_FALSE(e.isFloatingTime()); }},
      {"a video keeps its duration and is never a screenshot",
       [](auto& r) {
         r.kind = QStringLiteral("video");
         // The file name alone would count as a screenshot, so only the kind can make isScreenshot
         // false here.
         r.relPath = QStringLiteral("clips/Screenshot 1.mov");
         r.durationMs = 4500;
         r.mime = QStringLiteral("video/quicktime");
       },
       [](const MediaEntry& e) {
         EXPECT_EQ(e.kind(), MediaKind::video);
         EXPECT_EQ(e.duration(), std::chrono::milliseconds(4500));
         EXPECT_FALSE(e.isScreenshot());
         EXPECT_EQ(e.name(), "Screenshot 1.mov");
         EXPECT_EQ(e.mime(), "video/quicktime");
       }},
      {"a live still is an image without duration",
       [](auto& r) {
         r.kind = QStringLiteral("live");
         // Set so that the zero expected below shows the value being dropped, not merely absent.
         r.durationMs = 2000;
         r.relPath = QStringLiteral("Screen Shot 2.heic");
       },
       [](const MediaEntry& e) {
         EXPECT_EQ(e.kind(), MediaKind::image);
         EXPECT_EQ(e.duration(), std::chrono::milliseconds(0));
         EXPECT_TRUE(e.isScreenshot());
         EXPECT_EQ(e.origin(), MediaOrigin::device);
         EXPECT_EQ(e.contentId(), std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new row for each case keeps one case's changes out of the next.
    LibraryItemRow r = still(QStringLiteral("a/b/IMG_1.jpg"));
    c.change(r);
    const MediaEntry e = service.itemFromRow(r);
    EXPECT_EQ(e.key(), r.id);
    c.check(e);
  }

  // The service remembers each item's root and whether its file is missing.
  LibraryItemRow gone = still(QStringLiteral("x.jpg"));
  gone.missingSince = gone.modifiedAt;
  service.itemFromRow(gone);
  EXPECT_TRUE(service.missingItemIds().contains(gone.id));
  EXPECT_EQ(service.itemFolders().value(gone.id), "root");
  // The same id again, now without missingSince: reading the row must also clear the earlier mark.
  service.itemFromRow(still(QStringLiteral("x.jpg")));
  EXPECT_FALSE(service.missingItemIds().contains(gone.id));
}

TEST(ItemListing, ScreenshotNames) {
  // The names match at the start and without regard to case, also beyond ASCII, as the pair with ã
  // and Ã shows.
  const std::pair<const char*, bool> cases[] = {
      {"Screenshot 2024-01-01.png", true},
      {"SCREEN SHOT 2019.png", true},
      {"bildschirmfoto 2023.png", true},
      {"Captura de Tela 1.png", true},
      {"Captura de ecrã 1.png", true},
      {"CAPTURA DE ECRÃ 1.png", true},
      {"Capture d'écran 1.png", true},
      {"Capture d’écran 1.png", false},  // a typographic apostrophe
      {"captura de pantalla.png", true},
      {"my screenshot.png", false},
      {"Screen-shot.png", false},
      {"IMG_0001.JPG", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(isScreenshotName(QString::fromUtf8(name)), expected) << name;
  }
}

// A capture time given to the millisecond keeps its milliseconds at the place of capture.
TEST(ItemListing, TakenTimeWithAnOffsetKeepsMilliseconds) {
  const QDateTime takenAt(QDate(2024, 5, 1), QTime(3, 0, 0, 250), Qt::UTC);
  EXPECT_EQ(libraryTakenTime(takenAt, 540),
            QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 250), Qt::LocalTime));
}

// Only key and time are set, so two entries made here differ in nothing else.
MediaEntry entry(const QString& key, qint64 secs) {
  MediaEntry::Fields f;
  f.key = key;
  f.takenTime = QDateTime::fromSecsSinceEpoch(1'700'000'000 + secs);
  return MediaEntry(f);
}

TEST(MergeIndexItems, EqualTimesGoByKeyDescendingNumbersAsNumbers) {
  std::vector<MediaEntry> items = {entry("9", 5), entry("10", 5), entry("f:a", 6), entry("f:b", 5),
                                   entry("f:c", 5)};
  sortNewestFirst(items);
  QStringList keys;
  for (const auto& e : items) keys << e.key();
  // f:a leads by its later time. The other four tie at 5 and go by key downwards, with 10 ahead of
  // 9 because both are read as numbers.
  EXPECT_EQ(keys, (QStringList{"f:a", "f:c", "f:b", "10", "9"}));  // "f:" > digits as text
  EXPECT_LT(compareNumberAware("9", "10"), 0);
  // With a letter in it, 10a is no number, so the two compare as text and 9 is the greater.
  EXPECT_GT(compareNumberAware("9", "10a"), 0);
}

// The shared-run list against the plain walk over two vectors, for random pages, restores
// and removals.
TEST(MergeIndexItems, MatchesThePlainWalk) {
  // The reference merge: both inputs must already be newest first, and on a full tie of time and
  // key the existing entry goes first.
  const auto walk = [](const std::vector<MediaEntry>& existing,
                       const std::vector<MediaEntry>& added) {
    std::vector<MediaEntry> out;
    std::size_t i = 0, j = 0;
    while (i < existing.size() && j < added.size()) {
      const bool newFirst = added[j].takenTime() > existing[i].takenTime() ||
                            (added[j].takenTime() == existing[i].takenTime() &&
                             compareNumberAware(added[j].key(), existing[i].key()) > 0);
      out.push_back(newFirst ? added[j++] : existing[i++]);
    }
    // At least one of these two ranges is empty, since the loop ends when either input runs out.
    out.insert(out.end(), existing.begin() + long(i), existing.end());
    out.insert(out.end(), added.begin() + long(j), added.end());
    return out;
  };
  // A fixed seed, so that a failing round comes back on the next run.
  std::mt19937 random(7);
  IndexItemList list;
  std::vector<MediaEntry> plain;
  int next = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<MediaEntry> added;
    // Zero is possible, so merging an empty page is covered too.
    const int n = int(random() % 40);
    const bool older = round % 3 != 2;  // mostly pages of older items, sometimes anywhere
    for (int k = 0; k < n; ++k) {
      // Each page spans 60 seconds but starts only 50 lower per round, so neighbours overlap:
      // round 0 covers 99941 to 100000, round 1 covers 99891 to 99950. Every third round draws
      // from the whole range instead.
      const qint64 secs = older ? 100'000 - round * 50 - qint64(random() % 60) : random() % 100'000;
      // The running number makes each key unique, and the zero padding keeps text order equal to
      // creation order.
      added.push_back(entry(QStringLiteral("f:%1").arg(next++, 6, 10, QLatin1Char('0')), secs));
    }
    sortNewestFirst(added);
    plain = walk(plain, added);
    list = mergeIndexItems(list, added);
    if (round % 10 == 9 && !plain.empty()) {
      QSet<QString> gone;
      // The same entry can be picked twice, so a round removes five keys at most.
      for (int k = 0; k < 5; ++k) gone.insert(plain[random() % plain.size()].key());
      std::erase_if(plain, [&](const MediaEntry& e) { return gone.contains(e.key()); });
      list = list.without(gone);
    }
    // An assertion, because later rounds build on both lists and would only repeat the first
    // difference.
    ASSERT_EQ(list.toVector(), plain) << "round " << round;
  }
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(list[plain.size() / 2], plain[plain.size() / 2]);
  // A list grown by many merges and removals must equal one built in a single step from the same
  // entries.
  EXPECT_EQ(list, IndexItemList(plain));
}

}  // namespace
