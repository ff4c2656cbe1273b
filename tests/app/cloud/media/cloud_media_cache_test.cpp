/*
 * Runs the cloud media cache against a storage map in memory whose reads can be held shut, so that
 * reads, clears and disk writes overlap in a fixed order. A request comes in through thumbnail()
 * or displayImage(), the catalog record sets how many bytes may be read for a display image, and
 * the caller gets the bytes before they are stored. Checks on the folder therefore wait for
 * writesDone() first. The manual clock supplies the times of use that decide which files go when a
 * budget is passed. A separate test covers looking up records in catalog snapshots.
 */
#include "app/cloud/media/cloud_media_cache.h"
#include "app/cloud/media/snapshot_media_records.h"
#include "app/library/images/cloud_image_provider.h"
#include "tests/app/cloud/media/cloud_media_fakes.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

#include <sys/stat.h>

namespace vellora::cloud {
namespace {

using backup::MediaObjectKind;
using database::CatalogMedia;
using database::CloudMediaKind;
using vellora::testing::await;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

// Ids are 64 characters long. A lower-case hex digit gives one the cache accepts; 'A' gives one it
// refuses.
QString idOf(char c) {
  return QString(64, QLatin1Char(c));
}

using FakeRecords = testing::FakeRecords;

// Storage as a map of (object code, content id) to bytes; a closed gate holds every read until
// it opens. Records each read as "code/id <= bound".
class FakeReader final : public CloudObjectReader {
 public:
  QCoro::Task<std::optional<QByteArray>> read(MediaObjectKind kind, QString contentId,
                                              qint64 maxBytes) override {
    const QString key = backup::objectCode(kind) + u'/' + contentId;
    // Noted before waiting at the gate, so a test can see that a read has started while it is
    // still held.
    reads << key + QStringLiteral(" <= ") + QString::number(maxBytes);
    auto waiting = gate.lock();
    // The lock lives until the coroutine ends and then passes to the next waiting read, so opening
    // the gate once lets them all through in turn.
    core::AsyncMutex::Lock passed = co_await waiting;
    if (!objects.contains(key)) co_return std::nullopt;
    // The whole object is returned even when it is longer than maxBytes, so refusing it is left to
    // the cache.
    co_return objects.value(key);
  }
  // Streams into a file behind a gate of its own, so a test can hold an original while thumbnails
  // still pass. The " file" suffix lets the tests tell the two kinds of read apart.
  QCoro::Task<bool> readInto(MediaObjectKind kind, QString contentId, qint64 maxBytes,
                             QString path) override {
    const QString key = backup::objectCode(kind) + u'/' + contentId;
    reads << key + QStringLiteral(" <= ") + QString::number(maxBytes) + QStringLiteral(" file");
    auto waiting = fileGate.lock();
    core::AsyncMutex::Lock passed = co_await waiting;
    // Returns before the file is opened, so a missing object creates nothing at the path.
    if (!objects.contains(key)) co_return false;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(objects.value(key));
    co_return true;
  }

  QHash<QString, QByteArray> objects;
  QStringList reads;
  core::AsyncMutex gate;      // held: reads wait
  core::AsyncMutex fileGate;  // held: reads into files wait
};

// The sizes come back as the bounds in FakeReader's log: 900 for the original, 100 for the
// thumbnail, and the given value for the screen object. Without a screen size the display image
// has to come from the original.
CatalogMedia picture(std::optional<qint64> screen, qint64 size = 900) {
  CatalogMedia media;
  media.size = size;
  media.thumb = 100;
  media.screen = screen;
  return media;
}

class OneSnapshot final : public views::CatalogSnapshot {
 public:
  explicit OneSnapshot(std::vector<database::CatalogMediaEntry> media)
      : media_(std::make_shared<const std::vector<database::CatalogMediaEntry>>(std::move(media))) {
  }
  std::size_t mediaCount() const override { return media_->size(); }
  QSet<QString> liveKeysOf(const QString&) const override { return {}; }
  // Hands out the same shared list each time, so a reader that keeps it stays valid after the
  // catalog has moved to another snapshot.
  views::PresentMedia presentMedia() const override { return media_; }

 private:
  views::PresentMedia media_;
};

// Tests change the catalog by assigning current. Nothing is ever published on the stream, so
// records that were refreshed only by its events would stay old here.
class SettableCatalog final : public views::CloudCatalogSource {
 public:
  views::SnapshotRef snapshot() const override { return current; }
  core::Stream<views::SnapshotRef> snapshots() const override { return publisher.stream(); }
  bool isBound() const override { return true; }
  bool catalogLoaded() const override { return true; }

  views::SnapshotRef current = views::emptyCatalogSnapshot();
  core::Publisher<views::SnapshotRef> publisher;
};

TEST(SnapshotMediaRecordsTest, RecordsComeFromTheCurrentSnapshot) {
  SettableCatalog catalog;
  QThreadPool workers;
  SnapshotMediaRecords records(catalog, workers);
  EXPECT_EQ(await(records.mediaRecord(idOf('1'))), std::nullopt);
  // Replaces the snapshot after a lookup has already answered from the empty one, so that answer
  // must not be remembered.
  catalog.current = std::make_shared<OneSnapshot>(std::vector<database::CatalogMediaEntry>{
      {idOf('1'), picture(10), "h1", false, {}}, {idOf('2'), picture(20), "h2", false, {}}});
  auto first = records.mediaRecord(idOf('1'));  // two lookups while the index is made
  auto second = records.mediaRecord(idOf('2'));
  EXPECT_EQ(await(std::move(first)), picture(10));
  EXPECT_EQ(await(std::move(second)), picture(20));
  EXPECT_EQ(await(records.mediaRecord(idOf('3'))), std::nullopt);
  catalog.current = std::make_shared<OneSnapshot>(
      std::vector<database::CatalogMediaEntry>{{idOf('3'), picture(30), "h3", false, {}}});
  // Record 1 was found a moment ago and is absent from the new snapshot. An index kept from the
  // old one would still return it.
  EXPECT_EQ(await(records.mediaRecord(idOf('1'))), std::nullopt);
  EXPECT_EQ(await(records.mediaRecord(idOf('3'))), picture(30));
}

// A cache made in a test body is destroyed before these members, so the records, reader, clock and
// thread pool it was given outlive it.
class CloudMediaCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root.isValid()); }

  // The default budgets are 1 << 30 bytes, about a thousand million, so nothing is evicted unless
  // a test passes a smaller one.
  std::unique_ptr<CloudMediaCache> makeCache(qint64 thumbnailBudget = 1 << 30,
                                             qint64 screenBudget = 1 << 30) {
    CloudMediaCacheConfig config;
    config.thumbnailBudget = thumbnailBudget;
    config.screenBudget = screenBudget;
    config.cacheLocation = [this] { return root.filePath("cache"); };
    // Each call gives a new cache over the same folder, which is how a test plays a restart.
    return std::make_unique<CloudMediaCache>(records, reader, clock, workers, config);
  }
  QString cached(const QString& code, const QString& id) const {
    return root.filePath("cache/cloud/" + code + "/" + id);
  }
  // Stores run after the bytes went back: wait for them, then look.
  bool stored(CloudMediaCache& cache, const QString& code, const QString& id) const {
    await(cache.writesDone());
    return QFileInfo::exists(cached(code, id));
  }
  std::optional<QByteArray> thumbnailOf(CloudMediaCache& cache, const QString& id) {
    return await(cache.thumbnail(id));
  }

  QTemporaryDir root;
  FakeRecords records;
  FakeReader reader;
  core::ManualClock clock;
  QThreadPool workers;
};

TEST_F(CloudMediaCacheTest, TwoTilesAskingOneThumbnailShareOneReadAndAClearDuringItWritesNothing) {
  auto cache = makeCache();
  const QString id = idOf('a');
  reader.objects.insert("t/" + id, "thumbnail bytes");
  {
    // With the gate shut, the first read cannot finish before the second request arrives.
    core::AsyncMutex::Lock closed = await(reader.gate.lock());
    auto first = cache->thumbnail(id);
    auto second = cache->thumbnail(id);
    ASSERT_TRUE(spinUntil([&] { return reader.reads.size() == 1; }));
    // The wait above ends at the first read. These extra moments give a wrong second read time to
    // show up before the gate opens.
    vellora::testing::spin(20);
    closed.release();
    EXPECT_EQ(await(std::move(first)), QByteArray("thumbnail bytes"));
    EXPECT_EQ(await(std::move(second)), QByteArray("thumbnail bytes"));
  }
  EXPECT_EQ(reader.reads.size(), 1);
  ASSERT_TRUE(stored(*cache, "t", id));
  EXPECT_EQ(thumbnailOf(*cache, id), QByteArray("thumbnail bytes"));  // from the disk
  // Still one read, so the repeated request was answered from the file.
  EXPECT_EQ(reader.reads.size(), 1);

  const QString other = idOf('b');
  reader.objects.insert("t/" + other, "other bytes");
  core::AsyncMutex::Lock closed = await(reader.gate.lock());
  auto during = cache->thumbnail(other);
  // The second read must be under way before the clear; the gate then keeps it from finishing
  // until the folder is gone.
  ASSERT_TRUE(spinUntil([&] { return reader.reads.size() == 2; }));
  await(cache->clear());
  EXPECT_FALSE(QFileInfo::exists(root.filePath("cache/cloud")));
  closed.release();
  // The clear cancels only the store: the caller who was waiting still gets the bytes.
  EXPECT_EQ(await(std::move(during)), QByteArray("other bytes"));
  await(cache->writesDone());
  EXPECT_FALSE(QFileInfo::exists(cached("t", other)));
  EXPECT_EQ(await(cache->totalBytes()), 0);
}

TEST_F(CloudMediaCacheTest, DisplayImagesComeFromTheScreenObjectTheOriginalOrTheThumbnail) {
  auto cache = makeCache();
  CatalogMedia video = picture(500);
  // The video has a screen size of 500 as well, yet the case below expects its thumbnail: the kind
  // decides before the sizes do.
  video.kind = CloudMediaKind::video;
  records.records = {{idOf('1'), picture(500)},
                     {idOf('2'), picture(std::nullopt)},
                     {idOf('3'), video},
                     {idOf('4'), picture(500)}};
  reader.objects = {{"s/" + idOf('1'), "screen of 1"},
                    {"o/" + idOf('2'), "original of 2"},
                    {"t/" + idOf('3'), "thumbnail of 3"}};
  const struct {
    QString id;
    std::optional<QByteArray> bytes;
    QString read;         // the storage read, none when nothing is asked
    QString cachedUnder;  // where the bytes are kept
  } cases[] = {
      {idOf('1'), "screen of 1", "s/" + idOf('1') + " <= 500", "s"},
      {idOf('2'), "original of 2", "o/" + idOf('2') + " <= 900 file", "s"},
      {idOf('3'), "thumbnail of 3", "t/" + idOf('3') + " <= 100", "t"},
      {idOf('4'), std::nullopt, "s/" + idOf('4') + " <= 500", {}},  // storage answers 404
      {idOf('5'), std::nullopt, {}, {}},                            // no record
      {"ABC", std::nullopt, {}, {}},
      {idOf('a').left(63), std::nullopt, {}, {}},
      {idOf('A'), std::nullopt, {}, {}},
      {"../../" + idOf('a').left(58), std::nullopt, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    // Two of the bad ids get records, so their empty answer comes from the check of the id and not
    // from a missing record.
    records.records.insert({idOf('A'), picture(500)});
    records.records.insert({"ABC", picture(500)});
    reader.reads.clear();
    EXPECT_EQ(await(cache->displayImage(c.id)), c.bytes);
    // Compares the whole list, so a wrong source, a wrong bound or an extra read all fail. For the
    // bad ids it must be empty.
    EXPECT_EQ(reader.reads, c.read.isEmpty() ? QStringList() : QStringList{c.read});
    if (!c.cachedUnder.isEmpty()) {
      EXPECT_TRUE(stored(*cache, c.cachedUnder, c.id));
    }
  }
  EXPECT_FALSE(QFileInfo::exists(cached("s", idOf('2') + ".part")));
  // The lengths of the three texts, 38 bytes in all. Cases that found nothing add nothing.
  EXPECT_EQ(await(cache->totalBytes()), 11 + 13 + 14);

  // What the grid and the viewer get: the decoder's input, or the missing image's error.
  images::CloudImageProvider missing(*cache, {idOf('5'), images::CloudImageLoad::display});
  QThreadPool decoders;
  try {
    await(missing.load(decoders));
    ADD_FAILURE() << "loaded";
  } catch (const images::CloudImageMissing& e) {
    EXPECT_STREQ(e.what(), "a imagem não está na nuvem");
  }
}

TEST_F(CloudMediaCacheTest, ABodyLongerThanItsRecordIsRefusedAndNotKept) {
  auto cache = makeCache();
  const QString id = idOf('c');
  // The record allows 4 bytes and the object has 16. FakeReader passes them all on, so the refusal
  // comes from the cache.
  records.records = {{id, picture(4)}};
  reader.objects.insert("s/" + id, "longer than four");
  EXPECT_THROW(await(cache->displayImage(id)), CloudObjectTooLarge);
  await(cache->writesDone());
  EXPECT_FALSE(QFileInfo::exists(cached("s", id)));
}

TEST_F(CloudMediaCacheTest, AFullFolderLosesItsLeastRecentlyUsedFilesButNeverAPartFile) {
  // Budget 1,000: a store past it trims to 900. A ".part" leftover of 100 is counted by the scan.
  auto cache = makeCache(1000);
  QDir().mkpath(root.filePath("cache/cloud/t"));
  QFile leftover(cached("t", idOf('0') + ".part"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.write(QByteArray(100, 'p'));
  leftover.close();
  // Asking for the usage makes the cache scan the folder while only the leftover is in it.
  EXPECT_EQ(await(cache->diskUsage(MediaObjectKind::thumbnail)), 100);
  for (const char c : {'a', 'b', 'c', 'd'})
    reader.objects.insert("t/" + idOf(c), QByteArray(300, c));
  for (const char c : {'a', 'b', 'c'}) {
    // Each load gets its own second, so the order of use is clear.
    clock.advanceMs(1000);
    EXPECT_TRUE(thumbnailOf(*cache, idOf(c)));
    ASSERT_TRUE(stored(*cache, "t", idOf(c)));
  }
  // 100 for the leftover and 3 x 300 for the thumbnails.
  EXPECT_EQ(await(cache->totalBytes()), 1000);  // at the budget, not past it: nothing goes
  clock.advanceMs(1000);
  // This one is answered from the disk, and such a hit must renew the time of use; otherwise a
  // would be the oldest and go instead of b.
  EXPECT_TRUE(thumbnailOf(*cache, idOf('a')));  // a is used again: b is now the oldest
  clock.advanceMs(1000);
  // The fourth file takes the count to 1,300, past the budget, so trimming starts.
  EXPECT_TRUE(thumbnailOf(*cache, idOf('d')));
  ASSERT_TRUE(stored(*cache, "t", idOf('d')));
  await(cache->writesDone());
  EXPECT_FALSE(QFileInfo::exists(cached("t", idOf('b'))));
  for (const char c : {'a', 'c', 'd'}) EXPECT_TRUE(QFileInfo::exists(cached("t", idOf(c)))) << c;
  EXPECT_TRUE(QFileInfo::exists(cached("t", idOf('0') + ".part")));
  // This is a, c and d alone, although the leftover is still on the disk. Had its 100 bytes
  // counted towards the target of 900, dropping b would have left 1,000 and c would have had to go
  // too.
  EXPECT_EQ(await(cache->totalBytes()), 900);
}

TEST_F(CloudMediaCacheTest, WithEqualTimesTheEarlierLoadGoesFirst) {
  auto cache = makeCache(700);  // trims to 630
  for (const char c : {'1', '2', '9'}) reader.objects.insert("t/" + idOf(c), QByteArray(300, c));
  // One millisecond for all three: 9 was loaded first, so 9 goes, though its path sorts last.
  for (const char c : {'9', '1', '2'}) EXPECT_TRUE(thumbnailOf(*cache, idOf(c)));
  await(cache->writesDone());
  EXPECT_FALSE(QFileInfo::exists(cached("t", idOf('9'))));
  EXPECT_TRUE(QFileInfo::exists(cached("t", idOf('1'))));
  EXPECT_TRUE(QFileInfo::exists(cached("t", idOf('2'))));
  EXPECT_EQ(await(cache->totalBytes()), 600);
}

TEST_F(CloudMediaCacheTest, ReplacingACachedFileCountsOnlyTheDifference) {
  auto cache = makeCache();
  const QString held = idOf('4');
  const QString id = idOf('5');
  // Without a screen size this id is read as an original, and so through the gate for files.
  records.records = {{held, picture(std::nullopt)}};
  reader.objects = {{"o/" + held, "original"}, {"t/" + id, QByteArray(300, 'x')}};
  // Taken before any store, so the count that follows starts from a known 0.
  EXPECT_EQ(await(cache->diskUsage(MediaObjectKind::thumbnail)), 0);
  // An original streaming in holds the write chain: both stores of the thumbnail wait behind
  // it, and the second replaces the first.
  core::AsyncMutex::Lock closed = await(reader.fileGate.lock());
  auto original = cache->displayImage(held);
  // The original must hold the chain before the thumbnails are asked for, or the first of them
  // could be stored at once.
  ASSERT_TRUE(spinUntil([&] { return reader.reads.size() == 1; }));
  EXPECT_EQ(thumbnailOf(*cache, id), QByteArray(300, 'x'));
  reader.objects.insert("t/" + id, QByteArray(350, 'y'));
  // The first thumbnail is not on the disk yet, so this request reads storage again and gets the
  // new bytes.
  EXPECT_EQ(thumbnailOf(*cache, id), QByteArray(350, 'y'));
  // One read for the original and two for the thumbnail.
  EXPECT_EQ(reader.reads.size(), 3);
  closed.release();
  EXPECT_EQ(await(std::move(original)), QByteArray("original"));
  await(cache->writesDone());
  EXPECT_EQ(QFileInfo(cached("t", id)).size(), 350);
  // Adding both stores would give 650. The second must count only 50 more than the 300 it
  // replaces.
  EXPECT_EQ(await(cache->diskUsage(MediaObjectKind::thumbnail)), 350);
}

TEST_F(CloudMediaCacheTest, AfterARestartTheOrderComesFromTheTimesTouchSet) {
  const QDateTime start = clock.now();
  {
    auto cache = makeCache();
    for (const char c : {'a', 'b', 'c'}) {
      reader.objects.insert("t/" + idOf(c), QByteArray(300, c));
      // The files are stored at 60, 120 and 180 seconds after the start.
      clock.advanceMs(60'000);
      EXPECT_TRUE(thumbnailOf(*cache, idOf(c)));
      ASSERT_TRUE(stored(*cache, "t", idOf(c)));
    }
    clock.advanceMs(60'000);
    // A hit at 240 seconds makes a the newest, though it was stored first.
    EXPECT_TRUE(thumbnailOf(*cache, idOf('a')));
    const QDateTime touched = clock.now();
    // The time is set on the file after the bytes have been returned, so the test has to wait for
    // it.
    EXPECT_TRUE(
        spinUntil([&] { return QFileInfo(cached("t", idOf('a'))).lastModified() == touched; }));
    EXPECT_EQ(QFileInfo(cached("t", idOf('b'))).lastModified(), start.addMSecs(120'000));
  }
  // The new cache knows nothing of the earlier loads and has only the file times to go by. It
  // finds 900 bytes; d makes 1,200, and dropping b, the oldest at 120 seconds, brings that back to
  // 900.
  auto restarted = makeCache(1000);
  reader.objects.insert("t/" + idOf('d'), QByteArray(300, 'd'));
  clock.advanceMs(60'000);
  EXPECT_TRUE(thumbnailOf(*restarted, idOf('d')));
  await(restarted->writesDone());
  EXPECT_FALSE(QFileInfo::exists(cached("t", idOf('b'))));
  for (const char c : {'a', 'c', 'd'}) EXPECT_TRUE(QFileInfo::exists(cached("t", idOf(c)))) << c;
}

TEST_F(CloudMediaCacheTest, TheFolderIsTheUsersOwnAndOnlyTheirs) {
  const QString xdg = root.filePath("xdg");
  const QString temp = root.filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(temp));
  qputenv("XDG_CACHE_HOME", xdg.toUtf8());
  qputenv("TMPDIR", temp.toUtf8());
  // No config is passed, so the folder comes from the platform's cache location, which the
  // variables above point into the test's folder.
  CloudMediaCache cache(records, reader, clock, workers);
  const QString id = idOf('c');
  reader.objects.insert("t/" + id, "mine");
  EXPECT_TRUE(await(cache.thumbnail(id)));
  await(cache.writesDone());
  const QString file = cache.cacheDir() + "/t/" + id;
  EXPECT_TRUE(QFileInfo::exists(file));
  // Unset before the folder is checked: the cache must keep the place it first used, even when the
  // environment changes. It also keeps the variables from reaching later tests.
  qunsetenv("XDG_CACHE_HOME");
  qunsetenv("TMPDIR");
  EXPECT_TRUE(cache.cacheDir().startsWith(xdg + "/")) << cache.cacheDir().toStdString();
  const auto modeOf = [](const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits, so an
    // unexpected one of those fails the comparison too.
    return info.st_mode & 07777;
  };
  // Folders may be entered only by their owner, and the file below read and written only by its
  // owner.
  EXPECT_EQ(modeOf(cache.cacheDir()), 0700u);
  EXPECT_EQ(modeOf(cache.cacheDir() + "/t"), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  // Nothing was left in the shared temporary folder, where the cached images could otherwise end
  // up.
  EXPECT_TRUE(QDir(temp).isEmpty());
}

TEST_F(CloudMediaCacheTest, AWriteThatFailsIsLoggedByTypeAndTheBytesStillArrive) {
  // No folder can be created beneath a regular file, so every store fails, whatever rights the
  // test runs with.
  QFile blocker(root.filePath("cache"));  // a file where the cache folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto cache = makeCache();
  LogCapture log;
  const QString id = idOf('d');
  reader.objects.insert("t/" + id, "bytes");
  // The failed store happens after the answer and must not turn into an error for the caller.
  EXPECT_EQ(thumbnailOf(*cache, id), QByteArray("bytes"));
  await(cache->writesDone());
  // The whole log is compared: one line, naming only the type of the error and neither the id nor
  // the path.
  EXPECT_EQ(log.lines, QStringList{"nuvem: falha ao gravar no cache: CloudCacheFileError"});
}

}  // namespace
}  // namespace vellora::cloud
