// Which due records one batch takes: waiting and due failed records by priority, videos within
// their byte limit, the open batch to resume, what fits in free storage, and the retry delays.

#include "app/backup/engine/batch_choice.h"
#include "app/backup/engine/backup_engine.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::backup;

namespace {

constexpr qint64 kNow = 1'750'000'000'000;
// A decimal megabyte, so the video sizes below are multiples of 1'000'000 bytes and not of 1 MiB.
constexpr qint64 kMB = 1'000'000;
const QString kContent = QString(64, u'a');

// A lower number gets a higher priority, f:1 has 999 and f:60 has 940, so the expected lists read
// in rising order.
BackupQueueItem recordOf(int n, CloudMediaKind kind = CloudMediaKind::photo, qint64 bytes = 1000,
                         BackupItemState state = BackupItemState::waiting) {
  BackupQueueItem record;
  record.assetId = QStringLiteral("f:%1").arg(n);
  record.kind = kind;
  record.bytes = bytes;
  record.state = state;
  record.priority = 1000 - n;  // lower numbers first
  return record;
}

QStringList idsOf(const std::vector<BackupQueueItem>& records) {
  QStringList ids;
  for (const BackupQueueItem& record : records) ids << record.assetId;
  return ids;
}

// videos is the user's setting and holdVideos a separate argument of the choice; either one alone
// keeps videos out.
struct ChoiceCase {
  const char* name;
  std::vector<BackupQueueItem> queue;
  bool videos;
  bool holdVideos;
  QStringList expected;
};

// Without a next try time a failed record is due at once; with one it is due from that very
// millisecond on.
BackupQueueItem failedAt(int n, std::optional<qint64> nextTryAt) {
  BackupQueueItem record = recordOf(n, CloudMediaKind::photo, 1000, BackupItemState::failed);
  record.nextTryAt = nextTryAt;
  return record;
}

TEST(BatchChoiceTest, DueRecordsByPriorityWithinTheVideoLimit) {
  std::vector<BackupQueueItem> sixty;
  QStringList fifty;
  // Queued from 60 down to 1, the reverse of their priority, so taking the first 50 as they stand
  // would fail the test.
  for (int n = 60; n >= 1; --n) sixty.push_back(recordOf(n));
  for (int n = 1; n <= 50; ++n) fifty << QStringLiteral("f:%1").arg(n);
  const auto video = CloudMediaKind::video;
  // In the first case the 100 MB video would still fit beside the first, yet the batch ends at the
  // one that does not: videos are not skipped over. The first video is taken whatever its size.
  // The cases put the limit between 1073 MB, which passes, and 1200 MB, which does not.
  const std::vector<ChoiceCase> cases = {
      {"videos of 600, 600 and 100 MB: the first alone",
       {recordOf(1, video, 600 * kMB), recordOf(2, video, 600 * kMB),
        recordOf(3, video, 100 * kMB)},
       true,
       false,
       {"f:1"}},
      {"one 3 GB video forms a batch",
       {recordOf(1, video, 3000 * kMB), recordOf(2, video, 10 * kMB)},
       true,
       false,
       {"f:1"}},
      {"photos never stop a batch",
       {recordOf(1, video, 1000 * kMB), recordOf(2), recordOf(3, video, 73 * kMB), recordOf(4)},
       true,
       false,
       {"f:1", "f:2", "f:3", "f:4"}},
      {"60 photos give the 50 of highest priority", sixty, true, false, fifty},
      {"failed: due at its time, not a second before",
       {failedAt(1, kNow + 1000), failedAt(2, kNow), failedAt(3, std::nullopt)},
       true,
       false,
       {"f:2", "f:3"}},
      {"other states are no candidates",
       {recordOf(1, CloudMediaKind::photo, 1, BackupItemState::budgetWait),
        recordOf(2, CloudMediaKind::photo, 1, BackupItemState::done),
        recordOf(3, CloudMediaKind::live, 1, BackupItemState::waiting)},
       true,
       false,
       {"f:3"}},
      {"videos held", {recordOf(1, video), recordOf(2)}, true, true, {"f:2"}},
      {"videos off", {recordOf(1, video), recordOf(2)}, false, false, {"f:2"}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    BackupSettings settings;
    settings.videos = c.videos;
    EXPECT_EQ(idsOf(takeBatch(pickBatchCandidates(c.queue, settings, c.holdVideos, kNow))),
              c.expected);
  }
}

// f:2 is the first record that is sending or confirming, so batch b is resumed. f:4 joins it, f:3
// belongs to c, and f:5 carries b but is still waiting, so it stays out.
TEST(BatchChoiceTest, TheFirstOpenRecordNamesTheBatchToResume) {
  std::vector<BackupQueueItem> queue{
      recordOf(1), recordOf(2, CloudMediaKind::photo, 1, BackupItemState::confirming),
      recordOf(3, CloudMediaKind::photo, 1, BackupItemState::sending),
      recordOf(4, CloudMediaKind::photo, 1, BackupItemState::sending),
      recordOf(5, CloudMediaKind::photo, 1, BackupItemState::waiting)};
  queue[0].batchId = "a";  // waiting: not open
  queue[1].batchId = "b";
  queue[2].batchId = "c";
  queue[3].batchId = "b";
  queue[4].batchId = "b";
  const std::optional<ResumableBatch> open = resumableBatchOf(queue);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->batchId, "b");
  EXPECT_EQ(idsOf(open->members), (QStringList{"f:2", "f:4"}));
  queue[0].state = BackupItemState::sending;
  queue[0].batchId.reset();  // sending without a batch id: nothing to resume
  EXPECT_EQ(resumableBatchOf({queue[0]}), std::nullopt);
}

TEST(BatchChoiceTest, FreeSpaceTakesWhatFitsInOrderAndSkipsTheRest) {
  // The size doubles as the asset id, so the expected lists read as sizes. A pair adds its own
  // bytes: item(300, 300) needs 600.
  const auto item = [](qint64 size, std::optional<qint64> pair = {}) {
    BackupQueueItem record;
    record.assetId = QString::number(size);
    LocalSource source;
    source.size = size;
    source.pairSize = pair;
    return PreparedItem{record,
                        library::MediaEntry(),
                        source,
                        ContentDescriptor(kContent, {size, "image/jpeg", kContent}, {}),
                        std::nullopt,
                        std::nullopt,
                        {}};
  };
  const std::vector<PreparedItem> items{item(400), item(300, 300), item(200), item(100)};
  const auto sizes = [](const std::vector<PreparedItem>& list) {
    QStringList ids;
    for (const PreparedItem& p : list) ids << p.record.assetId;
    return ids;
  };
  EXPECT_EQ(sizes(fitToFreeSpace(items, 1000)), (QStringList{"400", "300"}));
  // After 400 and 600, 100 bytes are left: 200 is skipped and 100 still fits. With 700 the pair is
  // skipped instead, and 400, 200 and 100 fill the space exactly.
  EXPECT_EQ(sizes(fitToFreeSpace(items, 1100)), (QStringList{"400", "300", "100"}));
  EXPECT_EQ(sizes(fitToFreeSpace(items, 700)), (QStringList{"400", "200", "100"}));
  EXPECT_EQ(sizes(fitToFreeSpace(items, 0)), QStringList());
  // Free space can be negative when more is used than allowed; it must then act like zero.
  EXPECT_EQ(sizes(fitToFreeSpace(items, -5)), QStringList());
}

TEST(BatchChoiceTest, RetryDelaysByAttempts) {
  // The delay grows from 1 minute to 5, 30 and 120, and stays there: 3 and 7 attempts give the
  // same, so a high count cannot run past the end of the steps.
  const std::vector<std::pair<qint64, qint64>> cases = {
      {0, 60'000}, {1, 300'000}, {2, 1'800'000}, {3, 7'200'000}, {7, 7'200'000}};
  for (const auto& [attempts, delay] : cases) {
    EXPECT_EQ(BackupEngine::retryDelayMs(attempts), delay) << attempts;
  }
}

}  // namespace
