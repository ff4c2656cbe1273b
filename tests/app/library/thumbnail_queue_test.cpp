#include "app/library/thumbnail_queue.h"
#include "app/database/library_index_dao.h"
#include "tests/app/library/fake_host.h"
#include "tests/app/library/library_rig.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMap>

using namespace vellora::library;
using vellora::database::LibraryIndexDao;
using vellora::database::LibraryItemRow;
using vellora::database::Session;
using vellora::engine::MethodCall;
using vellora::engine::MethodReply;
using vellora::engine::MethodResult;
using vellora::library::testing::Tree;
using vellora::testing::await;
using vellora::testing::FakeHost;
using vellora::testing::LibraryRig;
using vellora::testing::spinUntil;

namespace {

QByteArray jpeg(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

QSize pictureSize(const QByteArray& bytes) {
  return QImage::fromData(bytes).size();
}

TEST(FitThumbnailSize, LongerSideForTheShorterToComeOutAtTheNominalSize) {
  struct Case {
    int nominal;
    std::optional<qint64> width;
    std::optional<qint64> height;
    int expected;
  };
  const Case cases[] = {
      {512, 4000, 3000, 683},   {256, 4000, 3000, 342},         {512, 3000, 4000, 683},
      {512, 10000, 1000, 1536}, {256, 10000, 1000, 768},        {512, 1000, 1000, 512},
      {512, 1024, 1000, 525},   {512, std::nullopt, 3000, 768}, {256, 4000, std::nullopt, 384},
      {512, 0, 3000, 768},      {512, 4000, -1, 768},           {512, 1, 4'000'000'000LL, 1536},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitThumbnailSize(c.nominal, c.width, c.height), c.expected)
        << c.nominal << " " << c.width.value_or(-99) << "x" << c.height.value_or(-99);
  }
}

// The whole library over real files: a tree of generated JPEGs scanned by the real scanner
// through the host's real media channel.
class ThumbnailQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.mkdir(""); }

  // `count` photos of 800 × 600 (and `broken` files that only look like JPEGs by name).
  void scanPhotos(int count, int broken = 0) {
    for (int i = 0; i < count; ++i) {
      tree.write(QStringLiteral("day%1/photo%2.jpg").arg(i % 3).arg(i),
                 jpeg(800, 600, QColor::fromHsv(i * 25 % 360, 200, 200)));
    }
    for (int i = 0; i < broken; ++i) {
      tree.write(QStringLiteral("broken%1.jpg").arg(i), QByteArray("not a picture"));
    }
    const AddRootResult added = await(rig.roots.addRoot(tree.root()));
    ASSERT_EQ(added.kind, AddRootResult::Kind::added);
    root = *added.root;
    await(rig.scanner->scan(
        root.id, root.path, std::nullopt, false, [] {}, [](int) {}));
    for (const auto& [id, state] : states().asKeyValueRange()) {
      (void)state;
      keys << id;
    }
    keys.sort();
  }

  // Item id to thumb_state.
  QMap<QString, QString> states() {
    const auto rows = await(rig.libraryDb.run([](Session& s) {
      return s.selectRows<LibraryItemRow>("SELECT * FROM library_item_model");
    }));
    QMap<QString, QString> out;
    for (const LibraryItemRow& row : rows) out.insert(row.id, row.thumbState);
    return out;
  }
  QString idOf(const QString& relPath) {
    const auto rows = await(rig.libraryDb.run([relPath](Session& s) {
      return s.selectRows<LibraryItemRow>("SELECT * FROM library_item_model WHERE rel_path = ?",
                                          {relPath});
    }));
    return rows.empty() ? QString() : rows.front().id;
  }

  // Counts the host's "thumbnails" calls on the way to the real media channel.
  void countHostCalls() {
    rig.registry.setHandler(MediaBridge::kChannel,
                            [this](const MethodCall& call, MethodResult result) {
                              if (call.method == QStringLiteral("thumbnails")) ++hostCalls;
                              rig.hostMedia.handle(call, result);
                            });
  }

  LibraryRig rig;
  Tree tree;
  LibraryRoot root;
  QStringList keys;
  int hostCalls = 0;
};

// A pass makes both thumbnails of every photo at the fitted sizes, records "ready" (and
// "unsupported" where the host can make nothing), and its progress never runs ahead of the
// total. A later run over the same database and folder finds the thumbnails on disk and asks
// the host for none of them, even when the states were lost before they were written.
TEST_F(ThumbnailQueueTest, PassFillsTheCacheAndARestartFindsItWithoutTheHost) {
  scanPhotos(14, 1);
  ASSERT_EQ(keys.size(), 15);
  const QString broken = idOf(QStringLiteral("broken0.jpg"));
  countHostCalls();

  std::vector<ThumbnailProgress> seen;
  auto watching = rig.queue->progress().changes().listen(
      [&](const ThumbnailProgress& p) { seen.push_back(p); });
  await(rig.queue->runBackground({root.id}));

  EXPECT_EQ(hostCalls, 15);
  for (const auto& [id, state] : states().asKeyValueRange()) {
    EXPECT_EQ(state, id == broken ? QStringLiteral("unsupported") : QStringLiteral("ready"))
        << id.toStdString();
  }
  ASSERT_FALSE(seen.empty());
  for (const ThumbnailProgress& p : seen) {
    EXPECT_LE(p.done, p.total);
    EXPECT_EQ(p.total, 15);
  }
  EXPECT_EQ(rig.queue->progress().value(), (ThumbnailProgress{15, 15, false}));
  EXPECT_EQ(rig.queue->inFlight(), 0);

  for (const QString& key : keys) {
    if (key == broken) {
      EXPECT_FALSE(await(rig.cache->contains(key, 512)));
      continue;
    }
    // 800 × 600 asks for 683 and 342: the shorter side comes out at the nominal size.
    EXPECT_EQ(pictureSize(await(rig.cache->read(key, 512))), QSize(683, 512)) << key.toStdString();
    EXPECT_EQ(pictureSize(await(rig.queue->thumbnailBytes(key, 256))), QSize(342, 256))
        << key.toStdString();
  }
  EXPECT_EQ(hostCalls, 15);

  // The states never reached the database (say the app ended within the 500 ms); the files
  // did. A new cache and queue over the same folder and database mark them again from disk.
  await(LibraryIndexDao(rig.libraryDb).resetReadyThumbnails());
  hostCalls = 0;
  ThumbnailDiskCache cache(rig.manualClock);
  ThumbnailQueue queue(cache, rig.libraryDb, rig.media, rig.locator, rig.timers);
  await(queue.runBackground({root.id}));
  EXPECT_EQ(hostCalls, 0);
  for (const auto& [id, state] : states().asKeyValueRange()) {
    EXPECT_EQ(state, id == broken ? QStringLiteral("unsupported") : QStringLiteral("ready"))
        << id.toStdString();
  }
  EXPECT_EQ(queue.progress().value(), (ThumbnailProgress{15, 15, false}));
}

// Clearing every thumbnail empties the cache, sets the rows back, gives every key a new
// version and a new revision, and the pass it starts makes them all again through the host.
TEST_F(ThumbnailQueueTest, ClearingRemakesEveryThumbnail) {
  scanPhotos(4);
  countHostCalls();
  await(rig.queue->runBackground({root.id}));
  ASSERT_EQ(hostCalls, 4);
  await(rig.queue->evict({keys[0]}));
  ASSERT_EQ(rig.queue->versionOf(keys[0]), 1);
  const int evictedAgain = hostCalls;

  await(rig.service->clearThumbnails());
  EXPECT_EQ(rig.service->thumbnailRevision().value(), 1);
  EXPECT_EQ(rig.queue->generation(), 1);
  EXPECT_EQ(rig.queue->versionOf(keys[1]), 1);
  // The count of the evicted key went with the clearing.
  EXPECT_EQ(rig.queue->versionOf(keys[0]), 1);
  ASSERT_TRUE(spinUntil([&] { return !rig.queue->backgroundRunning(); }, 20'000));
  EXPECT_EQ(hostCalls, evictedAgain + 4);
  for (const QString& state : states()) EXPECT_EQ(state, QStringLiteral("ready"));
  for (const QString& key : keys)
    EXPECT_TRUE(await(rig.cache->contains(key, 256))) << key.toStdString();
}

// The same queue over a host that holds its replies until the test lets them go.
class HeldThumbnailQueueTest : public ThumbnailQueueTest {
 protected:
  void holdHost() {
    host = std::make_unique<FakeHost>(&rig.registry, MediaBridge::kChannel);
    host->succeed(QStringLiteral("thumbnails"),
                  QVariantList{jpeg(64, 48, Qt::red), jpeg(32, 24, Qt::red)});
    host->hold(true);
  }
  // The item ids in the order their files reached the host.
  QStringList hostOrder() {
    QStringList order;
    for (const MethodCall& call : host->calls) {
      const QString path = call.arguments.toMap().value(QStringLiteral("path")).toString();
      order << idOf(path.mid(root.path.size() + 1));
    }
    return order;
  }
  void TearDown() override {
    if (!host) return;
    host->hold(false);
    host->releaseAll();
    spinUntil([&] { return rig.queue->inFlight() == 0; });
  }

  std::unique_ptr<FakeHost> host;
};

// Four jobs at most; among the waiting ones the latest priority request goes first, normal
// requests wait for the priority list to empty and go oldest first, a normal request asked
// again with priority moves up, and two requests for one key share one job.
TEST_F(HeldThumbnailQueueTest, PriorityRequestsGoFirstLatestFirst) {
  scanPhotos(9);
  holdHost();
  ThumbnailQueue& queue = *rig.queue;
  const QString& a = keys[0];
  const QString& b = keys[1];
  const QString& c = keys[2];
  const QString& d = keys[3];
  const QString& e = keys[4];
  const QString& f = keys[5];
  const QString& n1 = keys[6];
  const QString& n2 = keys[7];
  const QString& n3 = keys[8];

  std::vector<QCoro::Task<bool>> answers;
  for (const QString& key : {a, b, c, d}) answers.push_back(queue.request(key, true));
  auto againA = queue.request(a, true);
  answers.push_back(queue.request(n1, false));
  answers.push_back(queue.request(n2, false));
  answers.push_back(queue.request(e, true));
  answers.push_back(queue.request(n3, false));
  answers.push_back(queue.request(f, true));
  answers.push_back(queue.request(n2, true));
  ASSERT_TRUE(spinUntil([&] { return host->heldCount() == 4; }));
  EXPECT_EQ(queue.inFlight(), 4);
  EXPECT_EQ(hostOrder(), (QStringList{a, b, c, d}));

  for (int started = 5; started <= 9; ++started) {
    host->releaseOne();
    ASSERT_TRUE(spinUntil([&] { return static_cast<int>(host->calls.size()) == started; }));
  }
  EXPECT_EQ(hostOrder(), (QStringList{a, b, c, d, n2, f, e, n1, n3}));
  host->releaseAll();
  for (auto& answer : answers) EXPECT_TRUE(await(std::move(answer)));
  EXPECT_TRUE(await(std::move(againA)));
  EXPECT_EQ(host->calls.size(), 9u);
}

// A pass over more items than two batches hold: every waiting item reaches the host exactly
// once, in the index's order (newest first, ties by id, across batch ends), and items that
// were done elsewhere while the pass worked on an earlier batch are not asked for.
TEST_F(HeldThumbnailQueueTest, PassAsksForEveryWaitingItemOnceInIndexOrder) {
  const int count = 2 * ThumbnailQueue::kBatchSize + 50;
  for (int i = 0; i < count; ++i) {
    // Seven distinct times: long runs of ties that cross the batch ends.
    tree.write(QStringLiteral("p%1.jpg").arg(i), QByteArray("x"), 1'600'000'000 + i % 7);
  }
  const AddRootResult added = await(rig.roots.addRoot(tree.root()));
  ASSERT_EQ(added.kind, AddRootResult::Kind::added);
  root = *added.root;
  await(rig.scanner->scan(
      root.id, root.path, std::nullopt, false, [] {}, [](int) {}));
  LibraryIndexDao dao(rig.libraryDb);
  QStringList order;
  for (const LibraryItemRow& row : await(dao.itemsWithoutThumbnails({root.id}, count))) {
    order << row.id;
  }
  ASSERT_EQ(order.size(), count);
  const QStringList doneElsewhere = order.mid(count - 10);

  host = std::make_unique<FakeHost>(&rig.registry, MediaBridge::kChannel);
  const QVariantList made{jpeg(8, 6, Qt::red), jpeg(4, 3, Qt::red)};
  host->on(QStringLiteral("thumbnails"), [&](const MethodCall&) {
    if (host->calls.size() == std::size_t(ThumbnailQueue::kBatchSize) + 1) {
      // Queued on the database worker now, so it lands before the third batch is read.
      vellora::database::ThumbStates states;
      for (const QString& key : doneElsewhere) states.emplace_back(key, QStringLiteral("ready"));
      auto marking = dao.setThumbStates(states);
    }
    return MethodReply::success(made);
  });
  await(rig.queue->runBackground({root.id}));

  EXPECT_EQ(hostOrder(), order.mid(0, count - 10));
  for (const QString& state : states()) EXPECT_EQ(state, QStringLiteral("ready"));
}

// A file that changed while the host made its thumbnails: what comes back is the old
// picture, so it is neither stored nor recorded; the next request makes it anew.
TEST_F(HeldThumbnailQueueTest, EvictionDuringARunningJobDropsItsResult) {
  scanPhotos(1);
  holdHost();
  const QString key = keys[0];
  auto answer = rig.queue->request(key, false);
  ASSERT_TRUE(spinUntil([&] { return host->heldCount() == 1; }));
  await(rig.queue->evict({key}));
  host->releaseOne();
  EXPECT_FALSE(await(std::move(answer)));
  EXPECT_FALSE(await(rig.cache->contains(key, 512)));
  EXPECT_EQ(rig.queue->pendingStates(), 0);
  EXPECT_EQ(states().value(key), QStringLiteral("none"));

  host->hold(false);
  EXPECT_TRUE(await(rig.queue->request(key, false)));
  EXPECT_TRUE(await(rig.cache->contains(key, 512)));
}

// Clearing every thumbnail while a job runs: the job's result belongs to the cleared
// generation and must not bring a file back or mark the row "ready".
TEST_F(HeldThumbnailQueueTest, ResetDuringARunningJobLeavesTheRowNone) {
  scanPhotos(2);
  holdHost();
  const QString done = keys[0];
  const QString running = keys[1];
  auto first = rig.queue->request(done, false);
  ASSERT_TRUE(spinUntil([&] { return host->heldCount() == 1; }));
  host->releaseOne();
  ASSERT_TRUE(await(std::move(first)));
  rig.manualTimers.advanceMs(ThumbnailQueue::kFlushDelayMs);
  ASSERT_TRUE(spinUntil([&] { return states().value(done) == QStringLiteral("ready"); }));

  auto second = rig.queue->request(running, false);
  ASSERT_TRUE(spinUntil([&] { return host->heldCount() == 1; }));
  await(rig.queue->reset());
  host->releaseOne();
  EXPECT_FALSE(await(std::move(second)));
  rig.manualTimers.advanceMs(ThumbnailQueue::kFlushDelayMs);

  EXPECT_EQ(states().value(done), QStringLiteral("none"));
  EXPECT_EQ(states().value(running), QStringLiteral("none"));
  EXPECT_FALSE(await(rig.cache->contains(done, 512)));
  EXPECT_FALSE(await(rig.cache->contains(running, 512)));
  EXPECT_EQ(await(rig.cache->totalBytes()), 0);
}

}  // namespace
