// The pure planning step over small listings: states, reasons and their order, sizes, retry
// times, batch fields carried or reset, priorities, cloud matches, deletions and no writes for
// an unchanged queue.

#include "app/backup/engine/queue_planning.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::backup;
using library::MediaEntry;

namespace {

// Both instants are epoch milliseconds. kTaken falls on a whole second, so kTaken + 400 stays
// within that second, which the cloud match at the end depends on.
constexpr qint64 kNow = 1'750'000'000'000;
constexpr qint64 kTaken = 1'717'243'200'000;
// 4 × 1024³ bytes. An item of exactly this size still waits for upload; one byte more makes it
// tooLarge.
constexpr qint64 k4GiB = 4'294'967'296;

// Pads the number with zeros to 32 digits, so keyOf(3) is "f:" followed by 31 zeros and a 3. Keys
// have one length and differ only by number.
QString keyOf(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 10, QLatin1Char('0'));
}

// A null `tz` makes the item floating: its taken time has no known zone. Cloud matching treats
// such an item differently from one with an offset, so the default of -180 minutes matters to the
// tests.
MediaEntry itemOf(int n, library::MediaKind kind = library::MediaKind::image, qint64 taken = kTaken,
                  std::optional<int> tz = -180) {
  MediaEntry::Fields f;
  f.key = keyOf(n);
  f.kind = kind;
  f.takenTime = QDateTime::fromMSecsSinceEpoch(taken);
  f.tzOffsetMin = tz;
  f.isFloatingTime = !tz;
  f.width = 4000;
  f.height = 3000;
  f.name = QStringLiteral("IMG_%1.JPG").arg(n);
  return MediaEntry(f);
}

// Ties the item's key to a content id, which the planner then looks up in the catalog snapshot.
// The fields after the content id stay empty or zero.
database::MediaFingerprint fingerprintOf(int n, const QString& contentId, qint64 size = 1000) {
  return {keyOf(n), 0, size, contentId, std::nullopt, std::nullopt, 0};
}

// Starts from an authorized, enabled setup with an empty queue, so a test sets just what it is
// about. Passing `loaded` as false describes a listing that is still incomplete.
QueuePlanInputs inputs(std::vector<MediaEntry> items, bool loaded = true) {
  QueuePlanInputs in;
  in.listing = library::LibraryIndexState(library::IndexItemList(std::move(items)),
                                          library::MediaAccess::authorized, loaded);
  in.now = kNow;
  in.settings.enabled = true;
  return in;
}

// Returns a pointer into `plan.writes`, so the plan must outlive it. Null means the planner wrote
// nothing for that item, which callers must rule out before dereferencing.
const BackupQueueItem* written(const QueuePlan& plan, int n) {
  for (const BackupQueueItem& item : plan.writes) {
    if (item.assetId == keyOf(n)) return &item;
  }
  return nullptr;
}

TEST(QueuePlanningTest, SizesAndReasons) {
  QueuePlanInputs in =
      inputs({itemOf(1), itemOf(2), itemOf(3, library::MediaKind::video), itemOf(4)});
  // Items 3 and 4 get no size at all. Their outcome has to come from the exclusion rules.
  in.sizes = {{keyOf(1), k4GiB}, {keyOf(2), k4GiB + 1}};
  in.settings.videos = false;
  // Item 3 is both a switched-off video and unavailable, and the expected reason is "videos": the
  // kind is judged before availability. Item 4 is merely unavailable, so it gets "icloudOnly".
  in.unavailable = {keyOf(3), keyOf(4)};
  const QueuePlan plan = planQueueItems(in);
  // Four writes for four listed items; the unchecked dereferences below rely on this stopping the
  // test first.
  ASSERT_EQ(plan.writes.size(), 4u);
  EXPECT_EQ(written(plan, 1)->state, BackupItemState::waiting);
  EXPECT_EQ(written(plan, 1)->bytes, k4GiB);
  EXPECT_EQ(written(plan, 2)->state, BackupItemState::tooLarge);
  EXPECT_EQ(written(plan, 3)->state, BackupItemState::excluded);
  EXPECT_EQ(written(plan, 3)->reason, "videos");
  EXPECT_EQ(written(plan, 3)->kind, database::CloudMediaKind::video);
  EXPECT_EQ(written(plan, 4)->reason, "icloudOnly");
  EXPECT_EQ(written(plan, 1)->updatedAt, kNow);
}

// Peels the exclusions off one at a time. An item that several rules would exclude reports the
// first in the order screenshots, folder, icloudOnly, and lifting one rule reveals the next.
TEST(QueuePlanningTest, ExclusionOrderAndScreenshots) {
  BackupSettings settings;
  settings.videos = false;
  settings.screenshots = false;
  settings.excludedFolders = {QStringLiteral("root/Capturas")};
  MediaEntry::Fields f = itemOf(1).fields();
  f.name = QStringLiteral("Screenshot 2024.png");
  const MediaEntry shot(f);
  // No folder is given, so the file name alone has to mark this item as a screenshot.
  EXPECT_EQ(exclusionReasonOf(shot, settings, std::nullopt, {}),
            database::BackupExclusion::screenshots);
  // The name IMG_2.JPG says nothing here; the folder's last part does. That folder is also in the
  // excluded list, so the answer shows that screenshots win over folders.
  EXPECT_EQ(exclusionReasonOf(itemOf(2), settings, QStringLiteral("root/Capturas"), {}),
            database::BackupExclusion::screenshots);
  settings.screenshots = true;
  // With screenshots allowed, the same item falls to the folder rule, although it is unavailable
  // too.
  EXPECT_EQ(exclusionReasonOf(itemOf(2), settings, QStringLiteral("root/Capturas"), {keyOf(2)}),
            database::BackupExclusion::folder);
  EXPECT_EQ(exclusionReasonOf(itemOf(2), settings, std::nullopt, {keyOf(2)}),
            database::BackupExclusion::icloudOnly);
  settings.icloudOnly = true;
  EXPECT_EQ(exclusionReasonOf(itemOf(2), settings, std::nullopt, {keyOf(2)}), std::nullopt);
  // The folder name is compared without regard to case.
  EXPECT_TRUE(isScreenshotItem(itemOf(3), QStringLiteral("r/SCREENSHOTS")));
  EXPECT_FALSE(isScreenshotItem(itemOf(3), QStringLiteral("r/Photos")));
}

TEST(QueuePlanningTest, RetriesBatchFieldsAndCloudStates) {
  QueuePlanInputs in =
      inputs({itemOf(1), itemOf(2), itemOf(3), itemOf(4), itemOf(5), itemOf(6), itemOf(7)});
  BackupQueueItem failedPast;
  failedPast.assetId = keyOf(1);
  failedPast.state = BackupItemState::failed;
  failedPast.reason = QStringLiteral("hash_io");
  // A retry time equal to `now` is already due, so this item must return to waiting. The next one,
  // a single millisecond later, must stay failed.
  failedPast.nextTryAt = kNow;
  failedPast.attempts = 2;
  failedPast.batchId = QStringLiteral("b1");
  BackupQueueItem failedAhead = failedPast;
  failedAhead.assetId = keyOf(2);
  failedAhead.nextTryAt = kNow + 1;
  // An upload in progress. Its upload id, part size, parts and stored kinds must survive planning,
  // or the transfer would start over.
  BackupQueueItem sending;
  sending.assetId = keyOf(3);
  sending.state = BackupItemState::sending;
  sending.batchId = QStringLiteral("b2");
  sending.uploadId = QStringLiteral("u2");
  sending.partSize = 5;
  sending.parts = {{1, QStringLiteral("etag")}};
  sending.uploaded = {QStringLiteral("t")};
  sending.attempts = 1;
  // Preparation leaves nothing here to resume from, so this state is expected to fall back to
  // waiting.
  BackupQueueItem preparing;
  preparing.assetId = keyOf(7);
  preparing.state = BackupItemState::preparing;
  for (const BackupQueueItem& r : {failedPast, failedAhead, sending, preparing})
    in.queue.insert(r.assetId, r);
  // Queued but absent from the listing, which makes it the one expected deletion.
  BackupQueueItem gone;
  gone.assetId = keyOf(9);
  in.queue.insert(gone.assetId, gone);

  // The three content ids cover a live record, a trashed one and one the snapshot lacks. They lead
  // to done, excluded as "deletedElsewhere", and waiting.
  in.fingerprints = {{keyOf(4), fingerprintOf(4, "live")},
                     {keyOf(5), fingerprintOf(5, "trashed")},
                     {keyOf(6), fingerprintOf(6, "unknown")}};
  database::CatalogMedia media;
  database::CatalogMedia inTrash;
  inTrash.trashedAt = 1;
  in.snapshot = CatalogSnapshot::of({{"live", {"live", media, "h", false, {}}},
                                     {"trashed", {"trashed", inTrash, "h", false, {}}}},
                                    {}, {});

  const QueuePlan plan = planQueueItems(in);
  const BackupQueueItem* retried = written(plan, 1);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->state, BackupItemState::waiting);
  EXPECT_EQ(retried->reason, std::nullopt);
  // A due retry starts clean: the old batch is dropped and attempts go from 2 to 0.
  EXPECT_EQ(retried->batchId, std::nullopt);
  EXPECT_EQ(retried->attempts, 0);
  EXPECT_EQ(retried->nextTryAt, std::nullopt);
  ASSERT_TRUE(written(plan, 2));
  EXPECT_EQ(written(plan, 2)->state, BackupItemState::failed);
  EXPECT_EQ(written(plan, 2)->reason, "hash_io");
  EXPECT_EQ(written(plan, 2)->nextTryAt, kNow + 1);
  const BackupQueueItem* kept = written(plan, 3);  // its priority was not set yet
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->state, BackupItemState::sending);
  EXPECT_EQ(kept->uploadId, "u2");
  EXPECT_EQ(kept->partSize, 5);
  EXPECT_EQ(kept->parts, sending.parts);
  EXPECT_EQ(kept->uploaded, sending.uploaded);
  EXPECT_EQ(kept->attempts, 1);
  EXPECT_EQ(written(plan, 4)->state, BackupItemState::done);
  EXPECT_EQ(written(plan, 4)->contentId, "live");
  EXPECT_EQ(written(plan, 5)->state, BackupItemState::excluded);
  EXPECT_EQ(written(plan, 5)->reason, "deletedElsewhere");
  EXPECT_EQ(written(plan, 6)->state, BackupItemState::waiting);
  EXPECT_EQ(written(plan, 7)->state, BackupItemState::waiting);
  EXPECT_EQ(plan.deletes, QStringList{keyOf(9)});

  // Planned again over what it wrote: nothing to write.
  QueuePlanInputs again = in;
  // The queue now holds exactly what the first plan wrote, without the deleted item. Any write
  // here would mean that planning does not settle and would rewrite rows on every run.
  again.queue.clear();
  for (const BackupQueueItem& r : plan.writes) again.queue.insert(r.assetId, r);
  EXPECT_TRUE(planQueueItems(again).writes.empty());

  // A listing still loading deletes nothing.
  QueuePlanInputs partial = in;
  // Item 9 is still queued and still not listed, but absence from an incomplete listing does not
  // prove that the file is gone.
  partial.listing = library::LibraryIndexState(in.listing.items(), in.listing.access(), false);
  EXPECT_TRUE(planQueueItems(partial).deletes.isEmpty());
}

TEST(QueuePlanningTest, PrioritiesAndProbableMatches) {
  QueuePlanInputs in = inputs({itemOf(1), itemOf(2, library::MediaKind::video)});
  in.probable = {keyOf(1)};
  const QueuePlan plan = planQueueItems(in);
  // The video gets its taken time alone. The photo adds both bonuses to the same time, one for
  // being a photo and one for the probable match.
  EXPECT_EQ(written(plan, 2)->priority, kTaken);
  EXPECT_EQ(written(plan, 1)->priority, kTaken + kPhotoPriorityBonus + kProbablePriorityBonus);

  database::CatalogMedia twoHoursLater;
  // Two hours off with equal dimensions: the floating item 1 can still match, since its zone is
  // unknown, while item 2 has an offset and must not.
  twoHoursLater.takenAt = kTaken + 2 * 3'600'000;
  twoHoursLater.width = 4000;
  twoHoursLater.height = 3000;
  database::CatalogMedia dayLater = twoHoursLater;
  // 27 hours is more than an unknown zone can explain. Its width of 3000 equals that of the
  // widened item 3, so time alone keeps those two apart.
  dayLater.takenAt = kTaken + 27 * 3'600'000;
  dayLater.width = 3000;
  const library::LibraryIndexState listing(
      library::IndexItemList({itemOf(1, library::MediaKind::image, kTaken, std::nullopt),
                              itemOf(2, library::MediaKind::image, kTaken, -180),
                              itemOf(3, library::MediaKind::image, kTaken, std::nullopt)}),
      library::MediaAccess::authorized, true);
  MediaEntry::Fields wide = listing.items()[2].fields();
  wide.width = 3000;
  const library::LibraryIndexState withWide(
      library::IndexItemList({listing.items()[0], listing.items()[1], MediaEntry(wide)}),
      library::MediaAccess::authorized, true);
  const std::vector<PresentCatalogMedia> records{{"a", twoHoursLater, {}}, {"b", dayLater, {}}};
  EXPECT_EQ(matchAlreadyInCloud(records, {}, withWide), QSet<QString>{keyOf(1)});
  // A key given in the second argument is left out of the result even though it would match.
  EXPECT_TRUE(matchAlreadyInCloud(records, {keyOf(1)}, withWide).isEmpty());
  database::CatalogMedia same = twoHoursLater;
  same.takenAt = kTaken + 400;  // same second, any zone
  // Item 3 agrees on the second too, but its width of 3000 against 4000 keeps it out.
  EXPECT_EQ(matchAlreadyInCloud({{"c", same, {}}}, {}, withWide),
            (QSet<QString>{keyOf(1), keyOf(2)}));
}

}  // namespace
