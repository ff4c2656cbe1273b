// The backup estimate: the quota fit, and the estimate over a real library index and catalog
// file (size limit, videos and screenshots switches, content the cloud knows, excluded and
// removed folders).

#include "app/backup/estimate/backup_estimator.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::backup;
using vellora::database::testing::imageRow;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

namespace {

// Each expected QuotaFit reads: count and total bytes of the whole list, count and bytes of the
// part that fits, the quota, the used bytes. The first pair covers the list even when nothing
// fits.
TEST(FitToQuotaTest, CountsInOrderAndStopsAtTheFirstItemThatDoesNotFit) {
  struct Case {
    const char* name;
    qint64 quota;
    std::vector<qint64> sizes;
    qint64 used;
    QuotaFit expected;
  };
  // Free space is quota minus used. In the unknown-size case, 0 becomes 1,150,000 and fits in
  // 1,150,499, but the next 500 would reach 1,150,500, one byte too many. In the exact case 1000 -
  // 350 = 650 = 300 + 350, so both items fit: the limit is inclusive. With 1500 used of 1000 the
  // free space is negative, and even a 1-byte item stays out.
  const Case cases[] = {
      {"no head: nothing fits", 0, {10, 20}, 0, {2, 30, 0, 0, 0, 0}},
      {"an unknown size counts 1,150,000",
       1'150'499,
       {0, 500},
       0,
       {2, 1'150'500, 1, 1'150'000, 1'150'499, 0}},
      {"a smaller item after a misfit does not count",
       650,
       {600, 100},
       0,
       {2, 700, 1, 600, 650, 0}},
      {"used and reserved over the quota leave nothing", 1000, {1}, 1500, {1, 1, 0, 0, 1000, 1500}},
      {"an exact fit", 1000, {300, 350}, 350, {2, 650, 2, 650, 1000, 350}},
      {"no items", 1000, {}, 0, {0, 0, 0, 0, 1000, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitToQuota(c.quota, c.sizes, c.used), c.expected) << c.name;
  }
}

TEST(ScreenshotNameTest, MatchesThePrefixesInAnyCase) {
  for (const char* name :
       {"Screenshot 2024.png", "screen shot 1.png", "CAPTURA DE TELA x.png", "Captura de ecrã.png",
        "Bildschirmfoto.png", "Capture d'écran.png", "captura de pantalla.jpg"}) {
    EXPECT_TRUE(isScreenshotName(QString::fromUtf8(name))) << name;
  }
  // The match is anchored at the start of the name: "my screenshot.png" has the word further in,
  // and "screens.png" breaks off before the prefix is complete.
  for (const char* name : {"my screenshot.png", "screens.png", "IMG_1.jpg"}) {
    EXPECT_FALSE(isScreenshotName(QString::fromUtf8(name))) << name;
  }
}

const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
const QString kA = QStringLiteral("aaaa");
const QString kB = QStringLiteral("bbbb");
// A folder id that no library root carries, for a row left behind by a removed folder.
const QString kGone = QStringLiteral("gone");
// These two sizes straddle the upload size limit: the video of exactly 4 GiB is still sent, the 5
// GB one is not.
constexpr qint64 kFiveGb = 5'000'000'000;
constexpr qint64 kFourGib = 4'294'967'296;

library::LibraryRoot root(const QString& id, const QString& name) {
  library::LibraryRoot r;
  r.id = id;
  r.path = "/photos/" + name;
  r.displayName = name;
  r.addedAt = kT0;
  return r;
}

// takenOffset is in seconds after kT0, so a larger offset means a newer item and an earlier place
// in the estimate.
database::LibraryItemRow item(const QString& id, const QString& folder, const QString& relPath,
                              qint64 size, int takenOffset, bool video = false) {
  database::LibraryItemRow row = imageRow(id, folder, relPath, kT0.addSecs(takenOffset), size);
  if (video) row.kind = QStringLiteral("video");
  return row;
}

// Ties a library item to its content id. The size of 1 does not match the library rows (300 or 400
// bytes, for instance), yet the tests expect the catalog match to work, so the estimate goes by
// the content id without comparing sizes.
database::MediaFingerprint fingerprint(const QString& assetId, const QString& contentId) {
  database::MediaFingerprint f;
  f.assetId = assetId;
  f.contentId = contentId;
  f.modifiedAt = kT0.toMSecsSinceEpoch();
  f.size = 1;
  f.computedAt = kT0.toMSecsSinceEpoch();
  return f;
}

class EstimateTest : public ::testing::Test {
 protected:
  // Declared first so that it exists before the databases below open and outlives them. The dao
  // and the repository hold on to the database declared just before each, so that order matters
  // too.
  TempDataHome home;
  database::LibraryIndexDatabase library;
  database::LibraryIndexDao dao{library};
  database::CatalogDatabase catalogDb;
  database::CloudCatalogRepository catalog{catalogDb};
  std::vector<library::LibraryRoot> roots{root(kA, "Fotos"), root(kB, "Outros")};
  EstimateCatalogView view;
  // Roots and catalog view are handed over as callbacks that read the fixture's members at call
  // time. A test can therefore clear the roots or reset the head after construction and the next
  // estimate sees it.
  BackupEstimator estimator{{
      .roots = [this]() -> QCoro::Task<std::vector<library::LibraryRoot>> {
        const std::vector<library::LibraryRoot> copy = roots;  // co_return moves a member
        co_return copy;
      },
      .library = library,
      .catalog = catalog,
      .catalogView = [this] { return view; },
  }};

  // Nine rows go into folder A, one into B and one into a folder without a root. Sizes are
  // distinct, so a wrong sum in a failing test points to the row that was wrongly counted or left
  // out.
  void SetUp() override {
    // Newest first by taken time: the fit takes the photos, then the videos, in this order.
    await(dao.insertLibraryItems({
        item("f:big", kA, "clips/trip.mov", kFiveGb, 100, true),
        item("f:shot", kA, "2024/Captura de Tela 2024-01-01.png", 100, 90),
        item("f:shotvideo", kA, "Captura de tela gravação.mp4", 200, 80, true),
        item("f:tomb", kA, "old.jpg", 300, 70),
        item("f:live", kA, "in-cloud.jpg", 400, 60),
        item("f:new", kA, "new.jpg", 500, 50),
        item("f:pending", kA, "pending.jpg", 650, 45),
        item("f:plain", kA, "a.jpg", 600, 40),
        item("f:limit", kA, "long.mov", kFourGib, 30, true),
        item("f:other", kB, "b.jpg", 700, 20),
        item("f:gone", kGone, "g.jpg", 800, 10),
    }));
    // Items without a fingerprint have no content id to look up and count as not in the cloud.
    // "f:new" has one, but no catalog entry is added for it below, so it is sent as well.
    for (const auto& [asset, content] :
         {std::pair{"f:tomb", "c-tomb"}, std::pair{"f:live", "c-live"}, std::pair{"f:new", "c-new"},
          std::pair{"f:pending", "c-pending"}}) {
      await(catalog.saveMediaFingerprint(fingerprint(asset, content)));
    }
    QMap<QString, database::CatalogMediaEntry> media;
    database::CatalogMediaEntry tomb;
    tomb.contentId = "c-tomb";
    tomb.hlc = "h1";
    // A tombstone also keeps the item from being sent: content deleted from the cloud is not
    // uploaded again.
    tomb.deleted = true;
    database::CatalogMediaEntry live;
    live.contentId = "c-live";
    live.media = database::CatalogMedia{};
    live.hlc = "h2";
    // Known to the catalog only by its presence: not in the cloud yet.
    database::CatalogMediaEntry pending;
    pending.contentId = "c-pending";
    media.insert(tomb.contentId, tomb);
    media.insert(live.contentId, live);
    media.insert(pending.contentId, pending);
    view.snapshot = CatalogSnapshot::of(media, {}, {});
    CatalogHead head;
    // Used, reserved and quota bytes. The fit adds the first two: 1,850,000,000 + 50,000,000 =
    // 1,900,000,000 used, which leaves 100,000,000 free.
    head.usage = StorageUsage{1'850'000'000, 50'000'000, 2'000'000'000};
    view.head = head;
  }

  // Folder B is excluded unless a test passes its own set, so by default the fit covers folder A
  // alone.
  BackupEstimate estimate(bool videos, bool screenshots, QSet<QString> excluded = {kB}) {
    BackupSettings settings;
    settings.enabled = true;
    settings.videos = videos;
    settings.screenshots = screenshots;
    settings.excludedFolders = std::move(excluded);
    return await(estimator.estimateBackup(settings));
  }
};

TEST_F(EstimateTest, TheRowsComeNewestFirstWithTheirVideoFlag) {
  // Both rows share offset 100 with "f:big", giving a three-way tie. The expected order within it
  // is descending by id, and "f:shot" at offset 90 follows.
  await(dao.insertLibraryItems(
      {item("f:tie-a", kA, "t1.jpg", 1, 100), item("f:tie-b", kB, "t2.jpg", 1, 100)}));
  const std::vector<database::EstimateItemRow> rows = await(dao.queryLibraryItemsForEstimate());
  QStringList ids;
  for (const auto& row : rows) ids << row.id;
  EXPECT_EQ(ids.mid(0, 4), (QStringList{"f:tie-b", "f:tie-a", "f:big", "f:shot"}));
  EXPECT_TRUE(rows[2].isVideo);
  EXPECT_FALSE(rows[3].isVideo);
  EXPECT_EQ(rows[2].size, kFiveGb);
  EXPECT_EQ(rows[3].relPath, "2024/Captura de Tela 2024-01-01.png");
  EXPECT_EQ(rows[3].folderId, kA);
}

TEST_F(EstimateTest, EachFolderShowsWhatItWouldSendAndTheIncludedOnesAreFitted) {
  const BackupEstimate e = estimate(true, false);
  // Fatal on purpose: the lines below index both folders and would read out of bounds with fewer.
  ASSERT_EQ(e.folders.size(), 2u);  // the removed root's row is ignored entirely
  const FolderEstimate& a = e.folders[0];
  EXPECT_EQ(a.root, roots[0]);
  EXPECT_TRUE(a.included);
  EXPECT_EQ(a.itemCount, 9);
  // The folder totals take in every row of A, also those that are not sent: 2,750 bytes of small
  // items plus the two large videos.
  EXPECT_EQ(a.bytes, kFiveGb + 100 + 200 + 300 + 400 + 500 + 650 + 600 + kFourGib);
  // Sent: the screenshot video, new, pending, plain and the 4 GiB video. Not: the 5 GB video,
  // the screenshot photo, the tombstoned and the live content.
  EXPECT_EQ(a.sendCount, 5);
  EXPECT_EQ(a.sendBytes, 200 + 500 + 650 + 600 + kFourGib);
  const FolderEstimate& b = e.folders[1];
  EXPECT_FALSE(b.included);
  EXPECT_EQ(b.itemCount, 1);
  EXPECT_EQ(b.sendCount, 1);  // shown, but left out of the fit
  EXPECT_EQ(b.sendBytes, 700);
  // Photos newest first [500, 650, 600], then videos [200, 4 GiB]; free 100,000,000.
  EXPECT_EQ(e.fit, (QuotaFit{5, 1950 + kFourGib, 4, 1950, 2'000'000'000, 1'900'000'000}));
}

// 1750 is the part no switch touches: new 500, pending 650 and plain 600. The screenshots switch
// adds the photo of 100. The videos switch adds 200 and 4 GiB; the 200 is a video with a
// screenshot name, and it stays in with screenshots off, so that switch acts on photos alone.
TEST_F(EstimateTest, TheSwitchesDecideWhatIsSent) {
  struct Case {
    bool videos;
    bool screenshots;
    qint64 sendCount;
    qint64 sendBytes;
  };
  for (const Case& c : {Case{true, true, 6, 100 + 200 + 1750 + kFourGib},
                        Case{true, false, 5, 200 + 1750 + kFourGib},
                        Case{false, true, 4, 100 + 1750}, Case{false, false, 3, 1750}}) {
    const BackupEstimate e = estimate(c.videos, c.screenshots);
    EXPECT_EQ(e.folders[0].sendCount, c.sendCount) << c.videos << c.screenshots;
    EXPECT_EQ(e.folders[0].sendBytes, c.sendBytes) << c.videos << c.screenshots;
    // Holds because B is excluded here, leaving A as the sole source of the fit.
    EXPECT_EQ(e.fit.count, c.sendCount) << c.videos << c.screenshots;
    // The 5 GB video counts in the folder whatever the switches say.
    EXPECT_EQ(e.folders[0].itemCount, 9);
  }
}

TEST_F(EstimateTest, WithoutAHeadNothingFitsAndAnIncludedFolderJoinsTheFit) {
  // Without a head there is no usage to read, so the quota counts as 0. Count and total are still
  // worked out, which lets the estimate show what is waiting.
  view.head.reset();
  const BackupEstimate e = estimate(false, true, {});
  EXPECT_EQ(e.fit.quotaBytes, 0);
  EXPECT_EQ(e.fit.count, 5);  // 100 + 500 + 650 + 600 from A, 700 from B
  EXPECT_EQ(e.fit.totalBytes, 2550);
  EXPECT_EQ(e.fit.fittingCount, 0);
}

TEST_F(EstimateTest, NoRootsGiveNoFolders) {
  // The rows stay in the library index. With no root to belong to, they are ignored just as the
  // removed folder's row is.
  roots.clear();
  const BackupEstimate e = estimate(true, true);
  EXPECT_TRUE(e.folders.empty());
  EXPECT_EQ(e.fit.count, 0);
}

}  // namespace
