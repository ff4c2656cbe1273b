// The unified timeline on manual timers, with a hand-published listing and a faked cloud
// catalog: when rebuilds run, where the merge runs and with what, and what is published.

#include "app/views/data/unified_timeline.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/data/fake_cloud_catalog.h"
#include "tests/app/views/data/timeline_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>

using namespace vellora;
using namespace vellora::testing;
using library::LibraryIndexState;

namespace {

// Manual timers move only when a test advances them, while a background merge runs on a real
// thread, so the tests wait with spinUntil for the worker and with advanceMs for the cool-down.
// The timeline is declared last and therefore destroyed first, before the listing, catalog and
// timers it is built on and before the fields its merge writes.
class UnifiedTimelineTest : public ::testing::Test {
 protected:
  core::ManualClock clock{QDateTime::fromMSecsSinceEpoch(kBaseMs, Qt::UTC)};
  kit::ManualTimerScheduler timers{clock};
  ManualListing local;
  FakeCloudCatalog cloud;
  core::Publisher<views::ContentIdByKey> fingerprints;
  // Atomic because the merge may run on a worker while the test thread reads or sets these.
  std::atomic<int> merges{0};
  std::atomic<bool> failing{false};
  std::atomic<bool> hold{false};  // background merges wait while it is set (5 s at most)
  std::atomic<Qt::HANDLE> mergeThread{nullptr};
  // Plain shared pointers that the merge may write from the worker, so read them only once
  // rebuilding() is false.
  views::PresentMedia lastRecords;
  views::ContentIdByKey lastIds;
  // Kept as an address to compare with, which shows whether the items were copied; it is not
  // dereferenced.
  std::atomic<const library::MediaEntry*> lastItem{nullptr};
  std::unique_ptr<views::UnifiedTimeline> timeline;

  void SetUp() override { cloud.loaded = true; }
  // Releases a held merge and waits for it, because the merge writes to this fixture's fields.
  // This also covers a test that an ASSERT ended while hold was still set.
  void TearDown() override {
    hold = false;
    spinUntil([&] { return !timeline || !timeline->rebuilding(); });
  }

  // Call it after filling the listing and the catalog, so that the timeline starts from them. The
  // merge it passes records its inputs and its thread before it waits or throws, so a failed merge
  // leaves those traces too.
  void make() {
    timeline = std::make_unique<views::UnifiedTimeline>(
        local, cloud, views::Feed<views::ContentIdByKey>::fromStream(fingerprints.stream()), timers,
        [this](bool loaded, const views::PresentMedia& records, const views::ContentIdByKey& ids,
               const LibraryIndexState& value) {
          ++merges;
          mergeThread = QThread::currentThreadId();
          lastRecords = records;
          lastIds = ids;
          lastItem = value.items().empty() ? nullptr : &value.items().back();
          // Only a worker may wait here. The test thread is the one that clears hold, so a merge
          // running on it would sit out the full five seconds.
          if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            QDeadlineTimer limit(5000);
            while (hold && !limit.hasExpired()) QThread::msleep(1);
          }
          if (failing) throw std::runtime_error("merge");
          return appendCloudItems(loaded, records, ids, value);
        });
  }

  // Record i is taken i ms after kBaseMs, so none is older than a local item. The local items
  // carry no content id, and the tests expect the two sizes simply to add up. Nothing is
  // published, so call this before make().
  std::shared_ptr<FakeSnapshot> bindWith(std::size_t records) {
    auto snapshot = std::make_shared<FakeSnapshot>();
    for (std::size_t i = 0; i < records; ++i) {
      snapshot->present.push_back(cloudRecord(contentIdOf(qint64(i)), kBaseMs + qint64(i)));
    }
    cloud.current = snapshot;
    cloud.bound = true;
    return snapshot;
  }

  // Lets the cool-down of the last rebuild pass.
  void settle() {
    // The worker comes first, then a full cool-down of manual time, so that the next change can
    // rebuild at once.
    ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
    timers.advanceMs(views::UnifiedTimeline::kCoolDownMs);
  }
};

TEST_F(UnifiedTimelineTest, WithoutAnAccountTheIndexValuesPassAtOnce) {
  local.value = localListing(3);
  make();
  std::vector<LibraryIndexState> seen;
  auto feed = timeline->watch();
  auto sub = feed.listen([&](const LibraryIndexState& v) { seen.push_back(v); });
  // Listening delivers the current value synchronously, before any change.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], local.value);

  local.publish(localListing(5));
  ASSERT_EQ(seen.size(), 2u);  // no timer, no event loop: at once
  EXPECT_EQ(seen[1], local.value);
  EXPECT_FALSE(seen[1].withCloud());

  // A fingerprint change rebuilds, which republishes the last local value.
  fingerprints.publish(std::make_shared<const views::ContentIdIndex>());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], local.value);
  // Without a bound catalog even a rebuild leaves the merge function uncalled.
  EXPECT_EQ(merges, 0);
}

TEST_F(UnifiedTimelineTest, TenChangesWithinAHundredMsMakeTwoRebuilds) {
  local.value = localListing(10);
  bindWith(5);
  make();
  int published = 0;
  auto feed = timeline->watch();
  auto sub = feed.listen([&](const LibraryIndexState&) { ++published; });
  settle();
  // The start has already rebuilt and published, so the checks below count from here.
  const int before = timeline->rebuildCount();
  const int publishedBefore = published;

  for (int i = 0; i < 10; ++i) {
    local.publish(localListing(10 + i));
    timers.advanceMs(10);
  }
  // The change at 0 ms rebuilt at once. The nine at 10 to 90 ms fell into the cool-down, which is
  // still running at 100 ms, and share the second rebuild.
  EXPECT_EQ(timeline->rebuildCount(), before + 1);
  timers.advanceMs(views::UnifiedTimeline::kCoolDownMs);
  EXPECT_EQ(timeline->rebuildCount(), before + 2);
  // Five more cool-downs show that no further rebuild was left waiting.
  timers.advanceMs(5 * views::UnifiedTimeline::kCoolDownMs);
  EXPECT_EQ(timeline->rebuildCount(), before + 2);
  EXPECT_EQ(published, publishedBefore + 2);
  // The second rebuild took the latest input.
  EXPECT_EQ(timeline->current().items().size(), 19u + 5u);
}

TEST_F(UnifiedTimelineTest, AChangeDuringABackgroundRebuildGetsOneMoreAfterTheCoolDown) {
  // 6,000 items and 10 records are past the limit for merging on the test thread, so this rebuild
  // goes to a worker and can be held there.
  local.value = localListing(6000);
  bindWith(10);
  hold = true;  // the first merge waits
  make();
  timeline->current();
  ASSERT_TRUE(timeline->rebuilding());
  EXPECT_EQ(timeline->rebuildCount(), 1);

  // Both changes arrive while the merge is held. They add no rebuild now and later share one,
  // which takes the 6,002 items of the second.
  local.publish(localListing(6001));
  local.publish(localListing(6002));
  EXPECT_EQ(timeline->rebuildCount(), 1);

  hold = false;
  ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
  EXPECT_EQ(timeline->current().items().size(), 6000u + 10u);  // what it was started with
  // One millisecond short of the cool-down nothing runs; the last millisecond starts the rebuild.
  timers.advanceMs(views::UnifiedTimeline::kCoolDownMs - 1);
  EXPECT_EQ(timeline->rebuildCount(), 1);
  timers.advanceMs(1);
  EXPECT_EQ(timeline->rebuildCount(), 2);
  ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
  EXPECT_EQ(timeline->current().items().size(), 6002u + 10u);
  timers.advanceMs(views::UnifiedTimeline::kCoolDownMs);
  EXPECT_EQ(timeline->rebuildCount(), 2);
}

TEST_F(UnifiedTimelineTest, BelowFiveThousandEntriesTheStartMergesBeforeAnyPublish) {
  // 10 cloud records and 4,989 or 4,990 library items.
  for (const bool below : {true, false}) {
    SCOPED_TRACE(below);
    // With the 10 records this makes 4,999 entries, merged on the test thread, or exactly 5,000,
    // which already go to the worker.
    local.value = localListing(below ? 4989 : 4990);
    bindWith(10);
    hold = true;  // a background merge publishes nothing yet
    make();
    std::vector<LibraryIndexState> seen;
    auto feed = timeline->watch();
    auto sub = feed.listen([&](const LibraryIndexState& v) { seen.push_back(v); });
    ASSERT_EQ(seen.size(), 1u);
    if (below) {
      EXPECT_EQ(mergeThread.load(), QThread::currentThreadId());
      EXPECT_TRUE(seen.front().withCloud());
      EXPECT_EQ(seen.front().items().size(), 4999u);
    } else {
      // While the worker is held, the listener gets the unmerged listing as its first value.
      EXPECT_EQ(seen.front(), local.value);
      EXPECT_FALSE(seen.front().withCloud());
    }
    hold = false;
    ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
    EXPECT_TRUE(timeline->current().withCloud());
    EXPECT_EQ(seen.back(), timeline->current());
    if (!below) {
      EXPECT_NE(mergeThread.load(), QThread::currentThreadId());
    }
    // The old timeline has to go before the next round swaps the listing and the catalog under it.
    sub.cancel();
    timeline.reset();
  }
}

TEST_F(UnifiedTimelineTest, TheBackgroundMergeSharesItsInputs) {
  local.value = localListing(8000);
  bindWith(20);
  make();
  timeline->current();
  auto ids = std::make_shared<const views::ContentIdIndex>(
      QHash<QString, QString>{{localKey(1), contentIdOf(1)}});
  ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
  // Without this the fingerprint change would wait for the cool-down, rebuilding() would be false
  // at once, and the checks would see the inputs of the first merge.
  timers.advanceMs(views::UnifiedTimeline::kCoolDownMs);
  fingerprints.publish(ids);
  ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
  EXPECT_NE(mergeThread.load(), QThread::currentThreadId());
  // Comparing pointers shows that the worker got the same index and records, not equal copies.
  EXPECT_EQ(lastIds.get(), ids.get());
  EXPECT_EQ(lastRecords.get(), cloud.current->presentMedia().get());
  // The worker read the local items themselves, not copies of them.
  EXPECT_EQ(lastItem.load(), &local.value.items().back());
}

TEST_F(UnifiedTimelineTest, AFailedMergeShowsTheLocalItemsUntilTheNextChange) {
  LogCapture log;
  local.value = localListing(4);
  bindWith(3);
  failing = true;
  make();
  std::vector<LibraryIndexState> seen;
  auto feed = timeline->watch();
  auto sub = feed.listen([&](const LibraryIndexState& v) { seen.push_back(v); });
  ASSERT_EQ(seen.size(), 1u);  // the start's rebuild failed and published the local value
  EXPECT_EQ(timeline->rebuildCount(), 1);
  EXPECT_EQ(seen.back(), local.value);
  EXPECT_FALSE(seen.back().withCloud());
  // The logged line ends with the type of the exception, not with its text "merge".
  EXPECT_TRUE(
      log.lines.contains(QStringLiteral("linha do tempo única: a junção falhou: runtime_error")))
      << log.lines.join('\n').toStdString();

  failing = false;
  // The failed rebuild has a cool-down as well; publishing within it would leave the local value
  // as the last one seen.
  timers.advanceMs(views::UnifiedTimeline::kCoolDownMs);
  local.publish(localListing(5));
  EXPECT_TRUE(seen.back().withCloud());
  EXPECT_EQ(seen.back().items().size(), 5u + 3u);
}

TEST_F(UnifiedTimelineTest, AFailedBackgroundMergeIsLoggedToo) {
  LogCapture log;
  // Large enough for the worker, so the exception is thrown off the test thread and still has to
  // end in the log and in the local value.
  local.value = localListing(6000);
  bindWith(3);
  failing = true;
  make();
  timeline->current();
  ASSERT_TRUE(spinUntil([&] { return !timeline->rebuilding(); }));
  EXPECT_EQ(timeline->current(), local.value);
  EXPECT_TRUE(
      log.lines.contains(QStringLiteral("linha do tempo única: a junção falhou: runtime_error")));
}

TEST_F(UnifiedTimelineTest, ALateListenerGetsTheCurrentValueFirstThenNewerOnes) {
  local.value = localListing(1);
  make();
  timeline->current();
  local.publish(localListing(2));
  local.publish(localListing(3));
  std::vector<LibraryIndexState> seen;
  auto feed = timeline->watch();
  auto sub = feed.listen([&](const LibraryIndexState& v) { seen.push_back(v); });
  // The listings of one and two items came before the listener and are not replayed.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].items().size(), 3u);
  local.publish(localListing(4));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].items().size(), 4u);
  // One listener per feed.
  EXPECT_THROW((void)feed.listen([](const LibraryIndexState&) {}), std::logic_error);
}

TEST_F(UnifiedTimelineTest, AnUnbindIsAnotherSnapshotAndLocalValuesPassAgain) {
  local.value = localListing(2);
  bindWith(2);
  make();
  EXPECT_TRUE(timeline->current().withCloud());
  settle();
  // Both flags change before the publish, so they already hold when the timeline hears of the new
  // snapshot.
  cloud.bound = false;
  cloud.loaded = false;
  cloud.publish(views::emptyCatalogSnapshot());
  EXPECT_EQ(timeline->current(), local.value);
  EXPECT_FALSE(timeline->current().withCloud());
  local.publish(localListing(7));
  EXPECT_EQ(timeline->current(), local.value);
}

}  // namespace
