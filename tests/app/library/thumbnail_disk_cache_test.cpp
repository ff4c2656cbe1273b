/*
 * Checks that the thumbnail cache keeps its files, its index of sizes and last uses, and the saved
 * index.json in agreement. The fixture points the cache at a temporary folder through a global
 * hook, collects the log lines and supplies a clock moved by hand, so the order of use follows
 * from the test's own steps. Tests await the cache's coroutines and then compare its answers with
 * what lies on disk. Building another cache over the same folder plays a restart, because its load
 * has to start from the files and index.json alone.
 */
#include "app/library/thumbnail_disk_cache.h"

#include "app/core/clock.h"
#include "app/core/log.h"
#include "tests/support/async.h"
#include "tests/support/ui_stall_probe.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vellora::library {
namespace {

using vellora::testing::await;
using vellora::testing::UiStallProbe;

// The keys differ in the two digits after "f:", so their files land in different shard folders;
// kKeyA goes to "3f", the folder that several tests prepare or block by hand.
const QString kKeyA = QStringLiteral("f:3fa0000000000000000000000000000a");
const QString kKeyB = QStringLiteral("f:b100000000000000000000000000000b");
const QString kKeyC = QStringLiteral("f:c200000000000000000000000000000c");

// Starts with the two JPEG marker bytes and goes on with the fill, which is enough for the cache
// to name the file .jpg. The size must be at least 2. A different fill tells a rewritten file from
// the one before it.
QByteArray jpeg(int size, char fill = 'x') {
  QByteArray bytes(size, fill);
  bytes[0] = char(0xFF);
  bytes[1] = char(0xD8);
  return bytes;
}

// Begins with the first byte of a PNG signature and is no decodable picture; the tests rely on the
// cache storing such data as .png.
QByteArray png(int size) {
  QByteArray bytes(size, 'p');
  bytes[0] = char(0x89);
  return bytes;
}

class ThumbnailDiskCacheTest : public ::testing::Test {
 protected:
  // The folder is named but not created, so a test that puts files there before the cache does
  // must make it first. The hook holds a copy of the path: changing the member later has no effect
  // until a new hook is set.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = dir.path() + QStringLiteral("/cache/thumbs");
    const QString f = folder;
    setThumbnailFolderHook([f] { return f; });
    previousSink = core::setLogSink([this](const QString& line) { logs << line; });
  }
  // Both are process-wide, and the log sink points into this fixture, so they must be put back
  // before it is destroyed.
  void TearDown() override {
    setThumbnailFolderHook({});
    core::setLogSink(previousSink);
  }

  std::unique_ptr<ThumbnailDiskCache> makeCache() {
    return std::make_unique<ThumbnailDiskCache>(clock);
  }
  QString file(const QString& name) const { return folder + QLatin1Char('/') + name; }
  // A missing or unparsable file gives an empty object as well, so a test that cares about the
  // difference has to check separately that the file exists.
  QJsonObject indexJson() const {
    QFile f(file(QStringLiteral("index.json")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }

  QTemporaryDir dir;
  QString folder;
  core::ManualClock clock;
  QStringList logs;
  core::LogSink previousSink;
};

// Slashes and colons become underscores and the size ends the name. A key with a single character
// after its prefix, like an empty one, goes to the "__" shard.
TEST(ThumbnailNames, ShardBaseAndType) {
  struct Case {
    QString key;
    int size;
    QString base;
  };
  const Case cases[] = {
      {QStringLiteral("f:a"), 512, QStringLiteral("__/f_a_512")},
      {kKeyA, 256, QStringLiteral("3f/f_3fa0000000000000000000000000000a_256")},
      {QStringLiteral("x/y:z"), 512, QStringLiteral("x_/x_y_z_512")},
      {QString(), 512, QStringLiteral("__/_512")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(thumbnailFileBase(c.key, c.size), c.base) << c.key.toStdString();

  // The two marker bytes alone are too short to count as a JPEG; a third byte is needed.
  EXPECT_FALSE(isJpegData(QByteArray("\xFF\xD8", 2)));
  EXPECT_TRUE(isJpegData(QByteArray("\xFF\xD8\xFF", 3)));
  EXPECT_FALSE(isJpegData(QByteArray("\x89PNG", 4)));
}

TEST_F(ThumbnailDiskCacheTest, WritesIntoShardFoldersAndReadsBack) {
  auto cache = makeCache();
  const QByteArray bytes = jpeg(300);
  await(cache->write(kKeyA, 512, bytes));

  const QString name = thumbnailFileBase(kKeyA, 512) + ".jpg";
  EXPECT_TRUE(name.startsWith("3f/"));
  EXPECT_TRUE(QFileInfo::exists(file(name)));
  // The .tmp name must be gone once the write has been awaited, leaving just the finished file.
  EXPECT_FALSE(QFileInfo::exists(file(name + ".tmp")));
  EXPECT_TRUE(await(cache->contains(kKeyA, 512)));
  EXPECT_FALSE(await(cache->contains(kKeyA, 256)));
  EXPECT_EQ(await(cache->read(kKeyA, 512)), bytes);
  // Each size is an entry of its own: having 512 does not answer for 256, and a miss reads as a
  // null array.
  EXPECT_TRUE(await(cache->read(kKeyA, 256)).isNull());
  EXPECT_EQ(await(cache->totalBytes()), 300);
  // A write leaves the saving of index.json to a timer instead of doing it at once.
  EXPECT_TRUE(cache->saveTimerPending());

  // Empty bytes store nothing.
  await(cache->write(kKeyB, 512, QByteArray()));
  EXPECT_FALSE(await(cache->contains(kKeyB, 512)));
  EXPECT_EQ(await(cache->totalBytes()), 300);

  // A PNG and then a JPEG for the same key and size are two files, both counted.
  await(cache->write(kKeyC, 256, png(40)));
  await(cache->write(kKeyC, 256, jpeg(60)));
  EXPECT_TRUE(QFileInfo::exists(file(thumbnailFileBase(kKeyC, 256) + ".png")));
  EXPECT_TRUE(QFileInfo::exists(file(thumbnailFileBase(kKeyC, 256) + ".jpg")));
  EXPECT_EQ(await(cache->totalBytes()), 400);

  // Writing the same file again replaces it and its size.
  await(cache->write(kKeyA, 512, jpeg(100, 'y')));
  EXPECT_EQ(await(cache->read(kKeyA, 512)), jpeg(100, 'y'));
  // The 300 bytes of the first version are taken off before the new 100 are added: 100 + 40 + 60 =
  // 200.
  EXPECT_EQ(await(cache->totalBytes()), 200);
}

// The limit is 1000, so trimming starts above 1000 and stops at 900 or less. With 100, 100, 100
// and 701 the total is 1001; dropping the first leaves 901, still too much, and dropping the
// second leaves 801.
TEST_F(ThumbnailDiskCacheTest, TrimsLeastRecentlyUsedDownToNinetyPercent) {
  struct Case {
    const char* what;
    QList<int> sizes;  // written in this order, one millisecond apart
    int readFirst;     // index of an item read last (most recent use), or -1
    QList<bool> kept;
  };
  const Case cases[] = {
      {"exactly at the limit", {400, 300, 300}, -1, {true, true, true}},
      {"one byte over", {400, 300, 301}, -1, {false, true, true}},
      {"down to 900, oldest first", {100, 100, 100, 701}, -1, {false, false, true, true}},
      {"a read keeps a file", {400, 300, 301}, 0, {true, false, true}},
  };
  const QString keys[] = {kKeyA, kKeyB, kKeyC, QStringLiteral("f:dd")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases reuse the same keys, so the old files must go before the new cache loads the
    // folder and counts them.
    QDir(folder).removeRecursively();
    auto cache = makeCache();
    await(cache->setLimit(1000));
    for (int i = 0; i < c.sizes.size(); ++i) {
      // The read comes just before the last write, because that write is what pushes the total
      // over the limit. In the last case it makes the first file newer than the second, so the
      // second goes: 1001 - 300 = 701.
      if (i == c.sizes.size() - 1 && c.readFirst >= 0) {
        // Without this step the read would share its time with the write before it, and the order
        // of use would be a tie.
        clock.advanceMs(1);
        EXPECT_FALSE(await(cache->read(keys[c.readFirst], 512)).isNull());
      }
      clock.advanceMs(1);
      await(cache->write(keys[i], 512, jpeg(c.sizes[i])));
    }
    // The index, the files and the byte total are checked against the same list, so an entry
    // dropped without its file, or the reverse, fails here.
    qint64 expected = 0;
    for (int i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(await(cache->contains(keys[i], 512)), c.kept[i]) << i;
      EXPECT_EQ(QFileInfo::exists(file(thumbnailFileBase(keys[i], 512) + ".jpg")), c.kept[i]);
      if (c.kept[i]) expected += c.sizes[i];
    }
    EXPECT_EQ(await(cache->totalBytes()), expected);
  }
}

TEST_F(ThumbnailDiskCacheTest, NewLimitTrimsAndSavesAtOnceButIgnoresNoChange) {
  auto cache = makeCache();
  for (const QString& key : {kKeyA, kKeyB, kKeyC}) {
    // Distinct times make kKeyA the oldest, and so the one that the smaller limit removes.
    clock.advanceMs(5);
    await(cache->write(key, 256, jpeg(500)));
  }
  // Zero, a negative limit and the limit already in force change nothing: all 1500 bytes stay and
  // no index file is written.
  for (const qint64 ignored : {0LL, -5LL, ThumbnailDiskCache::kDefaultLimitBytes}) {
    await(cache->setLimit(ignored));
    EXPECT_EQ(cache->limitBytes(), ThumbnailDiskCache::kDefaultLimitBytes);
  }
  EXPECT_EQ(await(cache->totalBytes()), 1500);
  EXPECT_FALSE(QFileInfo::exists(file("index.json")));

  await(cache->setLimit(1200));  // target 1080: the oldest goes
  EXPECT_EQ(await(cache->totalBytes()), 1000);
  EXPECT_FALSE(await(cache->contains(kKeyA, 256)));
  // A changed limit saves the index as part of the call, so nothing is left for the timer and the
  // file already lists the two remaining names.
  EXPECT_FALSE(cache->saveTimerPending());
  EXPECT_EQ(indexJson().keys().size(), 2);
}

// Writes the index in one run, edits it by hand, and lets a second run trim by the edited times.
TEST_F(ThumbnailDiskCacheTest, IndexFileCarriesLastUseAcrossRuns) {
  const QString nameA = thumbnailFileBase(kKeyA, 512) + ".jpg";
  const QString nameB = thumbnailFileBase(kKeyB, 512) + ".jpg";
  {
    auto cache = makeCache();
    await(cache->write(kKeyA, 512, jpeg(500)));
    clock.advanceMs(10);
    await(cache->write(kKeyB, 512, jpeg(500)));
    await(cache->saveIndex());
    EXPECT_FALSE(cache->saveTimerPending());
  }
  {
    // Compact, in the order the names came in.
    QFile f(file("index.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 now = clock.now().toMSecsSinceEpoch();
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("{\"%1\":%2,\"%3\":%4}").arg(nameA).arg(now - 10).arg(nameB).arg(now));
  }
  QJsonObject stored = indexJson();
  EXPECT_EQ(stored.keys(), (QStringList{nameA, nameB}));
  EXPECT_EQ(stored.value(nameA).toInteger(), clock.now().toMSecsSinceEpoch() - 10);

  // A (most recent in the index file) must outlive B, whatever the files' own times say.
  stored.insert(nameA, clock.now().toMSecsSinceEpoch() + 1000);
  // A now counts as 500 ms newer than B, although it was written 10 ms earlier. If the second run
  // ignored the index and went by the order of writing, it would drop A instead.
  stored.insert(nameB, clock.now().toMSecsSinceEpoch() + 500);
  // A name with no file behind it, to see that loading and saving do not carry it along.
  stored.insert(QStringLiteral("zz/gone_512.jpg"), 5);
  {
    QFile f(file("index.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This is the indented form, unlike the compact one the cache writes, so loading must not
    // depend on the layout.
    f.write(QJsonDocument(stored).toJson());
  }
  {
    auto cache = makeCache();
    await(cache->setLimit(900));  // target 810: one of the two goes
    EXPECT_TRUE(await(cache->contains(kKeyA, 512)));
    EXPECT_FALSE(await(cache->contains(kKeyB, 512)));
  }
  // The name without a file left with the next save.
  EXPECT_EQ(indexJson().keys(), QStringList{nameA});
}

// An index value that is text or a fraction is not taken as a time; the file's own modification
// time is used for that entry, while the valid entry beside it still counts.
TEST_F(ThumbnailDiskCacheTest, BadIndexMembersFallBackToFileTimes) {
  const QString nameA = thumbnailFileBase(kKeyA, 512) + ".jpg";
  const QString nameB = thumbnailFileBase(kKeyB, 512) + ".jpg";
  {
    auto cache = makeCache();
    await(cache->write(kKeyA, 512, jpeg(500)));
    await(cache->write(kKeyB, 512, jpeg(500)));
  }
  // File times are "now" (2026-ish); the clock's times are 2023: B's bad members mean B is
  // the newest, A's whole number keeps it the oldest.
  for (const QByteArray& bad : {QByteArray("\"text\""), QByteArray("1.5")}) {
    SCOPED_TRACE(bad.toStdString());
    QFile f(file("index.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"" + nameA.toUtf8() + "\":1,\"" + nameB.toUtf8() + "\":" + bad + "}");
    // Closing flushes the text to disk, which has to happen before the new cache loads it.
    f.close();
    auto cache = makeCache();
    // The target is 540, so one of the two 500-byte files must go. A, last used at time 1, is
    // older than B with its file time.
    await(cache->setLimit(600));
    EXPECT_FALSE(await(cache->contains(kKeyA, 512)));
    EXPECT_TRUE(await(cache->contains(kKeyB, 512)));
    // The limit goes back up first; under 600, writing A again would bring the total to 1000 and
    // set off another trim.
    await(cache->setLimit(ThumbnailDiskCache::kDefaultLimitBytes));
    await(cache->write(kKeyA, 512, jpeg(500)));
  }

  // Garbage in the file is no error: the files still count.
  QFile f(file("index.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not json");
  f.close();
  auto cache = makeCache();
  EXPECT_EQ(await(cache->totalBytes()), 1000);
}

TEST_F(ThumbnailDiskCacheTest, LeftoverTmpFilesGoAtLoad) {
  // No cache has run yet, so the shard folder has to be made by hand.
  QDir().mkpath(folder + "/3f");
  const QString leftover = file(thumbnailFileBase(kKeyA, 512) + ".jpg.tmp");
  {
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg(50));
  }
  auto cache = makeCache();
  // This first call makes the cache load the folder, which is what deletes the leftover, so the
  // check for the file must come after it. The 50 bytes are not counted.
  EXPECT_EQ(await(cache->totalBytes()), 0);
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_FALSE(await(cache->contains(kKeyA, 512)));
}

TEST_F(ThumbnailDiskCacheTest, ReadOfVanishedFileDropsEntryAndTriesPng) {
  auto cache = makeCache();
  await(cache->write(kKeyA, 512, png(30)));
  await(cache->write(kKeyA, 512, jpeg(70)));
  // The file is removed behind the cache's back, so the index still lists it until the read finds
  // it missing. The read then answers with the PNG, and the total falls from 100 to 30.
  ASSERT_TRUE(QFile::remove(file(thumbnailFileBase(kKeyA, 512) + ".jpg")));
  EXPECT_EQ(await(cache->read(kKeyA, 512)), png(30));
  EXPECT_EQ(await(cache->totalBytes()), 30);
}

TEST_F(ThumbnailDiskCacheTest, RemoveAndClearDeleteFilesAndIndexEntries) {
  auto cache = makeCache();
  for (const QString& key : {kKeyA, kKeyB, kKeyC}) {
    await(cache->write(key, 512, jpeg(10)));
    await(cache->write(key, 256, png(5)));
  }
  // Removing a key takes both sizes and both file types. Three keys at 10 + 5 bytes make 45, and
  // 15 remain for kKeyC.
  await(cache->remove({kKeyA, kKeyB}));
  EXPECT_EQ(await(cache->totalBytes()), 15);
  EXPECT_FALSE(QFileInfo::exists(file(thumbnailFileBase(kKeyA, 256) + ".png")));
  EXPECT_TRUE(await(cache->contains(kKeyC, 256)));

  await(cache->clear());
  EXPECT_EQ(await(cache->totalBytes()), 0);
  EXPECT_FALSE(QFileInfo::exists(file(thumbnailFileBase(kKeyC, 512) + ".jpg")));
  EXPECT_TRUE(indexJson().isEmpty());
  // Clearing leaves an index file with no entries rather than no file; the empty object above
  // would look the same in both cases.
  EXPECT_TRUE(QFileInfo::exists(file("index.json")));
  EXPECT_FALSE(cache->saveTimerPending());
}

TEST_F(ThumbnailDiskCacheTest, CallersShareOneLoad) {
  {
    auto seed = makeCache();
    await(seed->write(kKeyA, 512, jpeg(10)));
  }
  auto cache = makeCache();
  // Both calls are started before either is awaited, so the second arrives while the first may
  // still be loading. One folder listing must serve them both.
  auto first = cache->contains(kKeyA, 512);
  auto second = cache->totalBytes();
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_EQ(await(std::move(second)), 10);
  EXPECT_EQ(cache->folderListings(), 1);
}

TEST_F(ThumbnailDiskCacheTest, WithoutFolderStoresNothing) {
  // With no folder to use, writes and reads still complete: nothing is stored, every lookup is a
  // miss, and the log says why.
  setThumbnailFolderHook({});
  auto cache = makeCache();
  await(cache->write(kKeyA, 512, jpeg(10)));
  EXPECT_TRUE(await(cache->read(kKeyA, 512)).isNull());
  EXPECT_FALSE(await(cache->contains(kKeyA, 512)));
  EXPECT_FALSE(QDir(folder).exists());
  ASSERT_FALSE(logs.isEmpty());
  EXPECT_TRUE(logs.first().startsWith("miniaturas: a pasta do cache não abriu: "))
      << logs.first().toStdString();
}

TEST_F(ThumbnailDiskCacheTest, UnwritableShardIsLoggedAndNotIndexed) {
  auto cache = makeCache();
  // This write creates the cache folder, so that the blocking file can be placed in it, and gives
  // the total a known 10 bytes that the failed write must not change.
  await(cache->write(kKeyB, 512, jpeg(10)));
  // A plain file where the shard folder should be.
  QFile blocker(file("3f"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  await(cache->write(kKeyA, 512, jpeg(10)));
  EXPECT_FALSE(await(cache->contains(kKeyA, 512)));
  EXPECT_EQ(await(cache->totalBytes()), 10);
  ASSERT_FALSE(logs.isEmpty());
  EXPECT_TRUE(logs.last().startsWith("miniaturas: falha ao gravar no cache: "))
      << logs.last().toStdString();
}

TEST_F(ThumbnailDiskCacheTest, WritesRemovalsAndClearingsOfOneKeyKeepTheirOrder) {
  // Each sequence is started at once, without waiting in between; the index and the folder
  // must both end as the last call left them.
  enum class Op { writeJpeg, writePng, remove, clear };
  struct Case {
    const char* what;
    QList<Op> ops;
    bool jpgAfter;
    bool pngAfter;
  };
  const Case cases[] = {
      {"write then remove", {Op::writeJpeg, Op::remove}, false, false},
      {"remove then write", {Op::remove, Op::writeJpeg}, true, false},
      {"write then clear", {Op::writePng, Op::clear}, false, false},
      {"clear then write", {Op::clear, Op::writePng}, false, true},
      {"two writes then remove", {Op::writeJpeg, Op::writePng, Op::remove}, false, false},
      {"remove between writes", {Op::writeJpeg, Op::remove, Op::writePng}, false, true},
  };
  const QString jpgFile = file(thumbnailFileBase(kKeyA, 512) + ".jpg");
  const QString pngFile = file(thumbnailFileBase(kKeyA, 512) + ".png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(folder).removeRecursively();
    auto cache = makeCache();
    // Both keys are stored beforehand, so a removal or clearing at the head of a sequence has
    // something to delete. kKeyB outlasts a removal of kKeyA but not a clearing.
    await(cache->write(kKeyA, 512, jpeg(40)));
    await(cache->write(kKeyB, 512, jpeg(7)));
    std::vector<QCoro::Task<>> started;
    for (const Op op : c.ops) {
      switch (op) {
        case Op::writeJpeg:
          started.push_back(cache->write(kKeyA, 512, jpeg(50)));
          break;
        case Op::writePng:
          started.push_back(cache->write(kKeyA, 512, png(20)));
          break;
        case Op::remove:
          started.push_back(cache->remove({kKeyA}));
          break;
        case Op::clear:
          started.push_back(cache->clear());
          break;
      }
    }
    // Waiting starts only when every call has been made, so the order has to come from the cache
    // and not from the test.
    for (QCoro::Task<>& task : started) await(std::move(task));

    EXPECT_EQ(QFileInfo::exists(jpgFile), c.jpgAfter);
    EXPECT_EQ(QFileInfo::exists(pngFile), c.pngAfter);
    EXPECT_EQ(await(cache->contains(kKeyA, 512)), c.jpgAfter || c.pngAfter);
    // The total must match the files for kKeyB too. After "remove between writes" the PNG's 20
    // bytes and kKeyB's 7 remain, 27 in all; after "clear then write" just the 20. The listing
    // leaves out index.json.
    qint64 onDisk = 0;
    for (const ThumbnailFolderFile& f : scanThumbnailFolder(folder)) onDisk += f.size;
    EXPECT_EQ(await(cache->totalBytes()), onDisk);
  }
}

// Writes `count` small JPEG files straight into the folder, 512 and 256 for each key, spread
// over the shard folders as the cache spreads them.
QStringList seedThumbnails(const QString& folder, int count) {
  QStringList keys;
  const QByteArray bytes("\xFF\xD8\xFFthumb", 8);
  for (int i = 0; i < count; ++i) {
    // The first two digits pick the shard and the rest keep the key unique: 300 gives "2c" (300 %
    // 256 = 44) followed by 12c padded to 30 digits.
    const QString key = QString::asprintf("f:%02x%030x", i % 256, i);
    keys << key;
    for (const int size : {512, 256}) {
      const QString path = folder + QLatin1Char('/') + thumbnailFileBase(key, size) + ".jpg";
      // The first 256 keys cover every shard, and both sizes of a key share one, so later files
      // find their folder already there.
      if (i < 256 && size == 512) QDir().mkpath(QFileInfo(path).path());
      const int fd =
          ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // An empty list reports the failure; the caller's check on the number of keys then stops the
      // test.
      if (fd < 0) return {};
      const bool written = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
      ::close(fd);
      if (!written) return {};
    }
  }
  return keys;
}

TEST_F(ThumbnailDiskCacheTest, LargeEvictionsTrimsAndClearingLeaveTheUiThreadFree) {
  // 20,000 items, two files each: 15,000 items evicted at once (30,000 thumbnails), a new
  // limit that trims half of what is left, then a clearing of the rest. The probe counts the
  // part of each late tick that the UI thread spent working (ui_stall_probe.h). The files go
  // to memory when the machine has a shared-memory folder, so that a disk busy with other
  // work does not stretch the test to minutes.
  QTemporaryDir memory(QStringLiteral("/dev/shm/thumbnail_cache_test-XXXXXX"));
  if (memory.isValid()) {
    folder = memory.path() + QStringLiteral("/thumbs");
    const QString f = folder;
    // The hook from SetUp still returns the old path, so it is replaced before the cache is built.
    setThumbnailFolderHook([f] { return f; });
  }
  const QStringList keys = seedThumbnails(folder, 20'000);
  ASSERT_EQ(keys.size(), 20'000);
  auto cache = makeCache();
  // Loads the 40,000 files before any probe runs, so the listing does not count towards the
  // eviction's stalls.
  ASSERT_EQ(await(cache->totalBytes()), 40'000 * 8);

  UiStallProbe evicting;
  await(cache->remove(keys.mid(0, 15'000)));
  evicting.stop();
  EXPECT_LT(evicting.longestStallMs(), 50.0)
      << "wall-clock: " << evicting.longestWallStallMs() << " ms";
  EXPECT_EQ(await(cache->totalBytes()), 10'000 * 8);
  EXPECT_FALSE(QFileInfo::exists(file(thumbnailFileBase(keys[0], 512) + ".jpg")));
  // The last evicted key and the first kept one are both checked, to pin the edge of the range.
  EXPECT_FALSE(QFileInfo::exists(file(thumbnailFileBase(keys[14'999], 256) + ".jpg")));
  EXPECT_TRUE(await(cache->contains(keys[15'000], 256)));

  UiStallProbe trimming;
  // The limit is 44,000 bytes and 90 percent of it 39,600, which is 4,950 files of 8 bytes.
  await(cache->setLimit(5'500 * 8));  // down to 4,950 files
  trimming.stop();
  EXPECT_LT(trimming.longestStallMs(), 50.0)
      << "wall-clock: " << trimming.longestWallStallMs() << " ms";
  EXPECT_EQ(await(cache->totalBytes()), 4'950 * 8);
  // The folder is listed as well, since the total alone would not show files left behind.
  EXPECT_EQ(scanThumbnailFolder(folder).size(), 4'950u);

  UiStallProbe clearing;
  await(cache->clear());
  clearing.stop();
  EXPECT_LT(clearing.longestStallMs(), 50.0)
      << "wall-clock: " << clearing.longestWallStallMs() << " ms";
  EXPECT_TRUE(scanThumbnailFolder(folder).empty());
  EXPECT_EQ(await(cache->totalBytes()), 0);
  EXPECT_TRUE(indexJson().isEmpty());
}

TEST_F(ThumbnailDiskCacheTest, ListingNamesSizesAndTimesWithoutFollowingLinks) {
  const QDateTime modified(QDate(2023, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
  const auto put = [this, &modified](const QString& name, int size) {
    QDir().mkpath(QFileInfo(file(name)).path());
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    f.close();
    // The time is set in a second opening that writes nothing, because the content written before
    // would otherwise give the file a newer time. ReadWrite keeps that content.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
  };
  put("3f/a_512.jpg", 11);
  // Hidden thumbnails and those in deeper folders are listed, with names relative to the folder;
  // the text file and index.json are not.
  put("3f/.hidden_256.png", 7);
  put("__/deep/b_256.jpg", 5);
  put("3f/notes.txt", 3);
  put("index.json", 2);
  const QString outside = dir.path() + "/outside";
  QDir().mkpath(outside);
  QFile(outside + "/c_512.jpg").open(QIODevice::WriteOnly);
  // One link leads to a folder and one to a file. Neither may show up, or the cache would count
  // files that lie outside its folder.
  ASSERT_TRUE(QFile::link(outside, file("linked")));
  ASSERT_TRUE(QFile::link(outside + "/c_512.jpg", file("3f/c_512.jpg")));

  std::vector<ThumbnailFolderFile> listed = scanThumbnailFolder(folder);
  // Sorted by name so that the comparison does not depend on the order in which the folder is
  // read.
  std::sort(listed.begin(), listed.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  QStringList names;
  for (const ThumbnailFolderFile& f : listed) {
    names << f.name + ":" + QString::number(f.size);
    EXPECT_EQ(f.modifiedMs, modified.toMSecsSinceEpoch()) << f.name.toStdString();
  }
  EXPECT_EQ(names, (QStringList{"3f/.hidden_256.png:7", "3f/a_512.jpg:11", "__/deep/b_256.jpg:5"}));
  EXPECT_TRUE(scanThumbnailFolder(folder + "/missing").empty());
}

// Asks the platform function directly, without the fixture's hook, so the result depends on the
// environment the test runs in.
TEST(ThumbnailFolder, PlatformFolderIsTheCacheFolderWithThumbs) {
  const QString folder = platformThumbnailFolder();
  EXPECT_TRUE(folder.endsWith("/thumbs"));
  EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_CACHE_HOME"))) << folder.toStdString();
}

}  // namespace
}  // namespace vellora::library
