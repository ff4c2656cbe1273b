#include "host/media/helper/requests.h"
#include "host/media/helper/sandbox.h"
#include "host/media/helper_pool.h"
#include "tests/host/media/testing_requests.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <future>

using vellora::host::media::MediaHelperPool;
namespace helper = vellora::host::media::helper;
namespace t = vellora::testing::media_helper;
using namespace std::chrono_literals;

namespace {

QString testingHelper() {
  return QDir(qEnvironmentVariable("VELLORA_BIN_DIR"))
      .filePath(QStringLiteral("vellora-media-helper-testing"));
}

qint64 pidOf(MediaHelperPool& pool) {
  return pool.run({qint64{t::kPid}}, 10s).toLongLong();
}

bool gone(qint64 pid) {
  for (int i = 0; i < 500; ++i) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    QThread::msleep(10);
  }
  return false;
}

class MediaHelperPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QFile::exists(testingHelper())) << testingHelper().toStdString();
    jpeg_ = dir_.filePath("photo.jpg");
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    ASSERT_TRUE(image.save(jpeg_, "JPEG"));
  }

  QVariant probe(MediaHelperPool& pool) { return pool.run({qint64{helper::kProbe}, jpeg_}, 30s); }

  QTemporaryDir dir_;
  QString jpeg_;
};

// A helper stays warm between requests; one that crashes, hangs past its deadline or answers
// garbage gives that request null, is gone, and the next request is served by a new one.
TEST_F(MediaHelperPoolTest, FailedHelperAnswersNullAndIsReplaced) {
  MediaHelperPool pool(testingHelper(), 1, helper::kPictureAddressSpaceLimit);
  struct Case {
    const char* name;
    QVariantList request;
    std::chrono::milliseconds deadline;
  };
  const std::vector<Case> cases{
      {"crash", {qint64{t::kCrash}}, 30s},
      {"hang past the deadline", {qint64{t::kHang}}, 1s},
      {"garbage answer", {qint64{t::kGarbage}}, 30s},
      {"busy past the deadline", {qint64{t::kSleep}, qint64{60'000}}, 1s},
  };
  for (const Case& c : cases) {
    const qint64 before = pidOf(pool);
    ASSERT_GT(before, 0) << c.name;
    EXPECT_EQ(pidOf(pool), before) << c.name << ": kept warm";

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(pool.run(c.request, c.deadline), QVariant()) << c.name;
    EXPECT_LT(timer.elapsed(), c.deadline.count() + 10'000) << c.name;
    EXPECT_TRUE(gone(before)) << c.name;

    EXPECT_EQ(probe(pool).toMap().value("width"), QVariant(qint64{320})) << c.name;
    EXPECT_NE(pidOf(pool), before) << c.name;
  }
}

// Requests sent together come back in their order. The one a helper crashes on, hangs on
// past its deadline or garbles answers null, that helper is gone, and the requests after it
// are answered by a new one, which stays warm.
TEST_F(MediaHelperPoolTest, RequestsSentTogetherKeepOrderAndTheCrashRule) {
  MediaHelperPool pool(testingHelper(), 1, helper::kPictureAddressSpaceLimit);
  const qint64 first = pidOf(pool);
  ASSERT_GT(first, 0);
  const QVariantList pid{qint64{t::kPid}};
  const QVariantList probeJpeg{qint64{helper::kProbe}, jpeg_};
  const std::vector<QVariantList> requests{
      pid,
      probeJpeg,
      {qint64{t::kCrash}},
      pid,
      {qint64{t::kSleep}, qint64{60'000}},
      pid,
      {qint64{t::kGarbage}},
      pid,
      probeJpeg,
      {qint64{helper::kBatch}, QVariantList{pid}},  // batches do not nest
      pid,
  };
  QElapsedTimer timer;
  timer.start();
  const std::vector<QVariant> results = pool.runAll(requests, 2s);
  EXPECT_LT(timer.elapsed(), 20'000);
  ASSERT_EQ(results.size(), requests.size());

  EXPECT_EQ(results[0], QVariant(first));
  EXPECT_EQ(results[1].toMap().value("width"), QVariant(qint64{320}));
  EXPECT_EQ(results[2], QVariant()) << "crash";
  EXPECT_TRUE(gone(first));
  const qint64 second = results[3].toLongLong();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(results[4], QVariant()) << "past its deadline";
  EXPECT_TRUE(gone(second));
  const qint64 third = results[5].toLongLong();
  EXPECT_GT(third, 0);
  EXPECT_NE(third, second);
  EXPECT_EQ(results[6], QVariant()) << "garbage";
  const qint64 fourth = results[7].toLongLong();
  EXPECT_GT(fourth, 0);
  EXPECT_NE(fourth, third);
  EXPECT_EQ(results[8].toMap().value("height"), QVariant(qint64{240}));
  EXPECT_EQ(results[9], QVariant()) << "nested batch";
  EXPECT_EQ(results[10], QVariant(fourth)) << "a refused request costs no helper";
  EXPECT_EQ(pidOf(pool), fourth) << "kept warm";
}

// Requests sent together that each take most of their deadline all answer from one helper,
// though the batch takes several deadlines: each request's time starts when the one before
// it is answered, not when the batch was sent.
TEST_F(MediaHelperPoolTest, EachRequestOfABatchHasItsOwnDeadline) {
  MediaHelperPool pool(testingHelper(), 1, helper::kPictureAddressSpaceLimit);
  const qint64 first = pidOf(pool);
  ASSERT_GT(first, 0);
  std::vector<QVariantList> requests;
  for (int i = 0; i < 5; ++i) requests.push_back({qint64{t::kSleep}, qint64{600}});
  requests.push_back({qint64{t::kPid}});
  const std::vector<QVariant> results = pool.runAll(requests, 1s);
  ASSERT_EQ(results.size(), requests.size());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(results[i], QVariant(QStringLiteral("awake"))) << i;
  EXPECT_EQ(results[5], QVariant(first));
}

// A helper that closes the pipe on which it says a batch is done is still heard: its answers
// are read as they come and the deadline still holds.
TEST_F(MediaHelperPoolTest, HelperThatClosesItsBatchPipeIsStillHeard) {
  MediaHelperPool pool(testingHelper(), 1, helper::kPictureAddressSpaceLimit);
  const qint64 first = pidOf(pool);
  ASSERT_GT(first, 0);
  const QVariantList pid{qint64{t::kPid}};
  const std::vector<QVariantList> requests{
      pid, {qint64{t::kCloseBatchPipe}}, pid, {qint64{t::kSleep}, qint64{60'000}}, pid,
  };
  QElapsedTimer timer;
  timer.start();
  const std::vector<QVariant> results = pool.runAll(requests, 2s);
  EXPECT_LT(timer.elapsed(), 20'000);
  ASSERT_EQ(results.size(), requests.size());
  EXPECT_EQ(results[0], QVariant(first));
  EXPECT_EQ(results[1], QVariant(QStringLiteral("closed")));
  EXPECT_EQ(results[2], QVariant(first));
  EXPECT_EQ(results[3], QVariant()) << "past its deadline";
  EXPECT_TRUE(gone(first));
  EXPECT_GT(results[4].toLongLong(), 0);
  EXPECT_NE(results[4].toLongLong(), first);
}

// A helper killed from outside in the middle of a job answers that job with null at once,
// not at its deadline, and the next job succeeds.
TEST_F(MediaHelperPoolTest, HelperKilledMidJobAnswersNull) {
  MediaHelperPool pool(testingHelper(), 1, helper::kPictureAddressSpaceLimit);
  const qint64 pid = pidOf(pool);
  ASSERT_GT(pid, 0);
  auto job = std::async(std::launch::async, [&] {
    return pool.run({qint64{t::kSleep}, qint64{120'000}}, 150s);
  });
  QThread::msleep(300);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_EQ(job.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(job.get(), QVariant());
  EXPECT_EQ(probe(pool).toMap().value("height"), QVariant(qint64{240}));
}

// More callers than helpers wait their turn; every one is answered, and large byte buffers
// arrive whole through shared memory.
TEST_F(MediaHelperPoolTest, CallersBeyondThePoolWaitAndLargeRepliesArriveWhole) {
  MediaHelperPool pool(testingHelper(), 2, helper::kPictureAddressSpaceLimit);
  std::vector<std::future<QVariant>> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(std::async(std::launch::async, [&pool, i] {
      return pool.run({qint64{t::kBytes}, qint64{100'000 + i * 1'000'000}}, 30s);
    }));
  }
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(jobs[i].wait_for(60s), std::future_status::ready) << i;
    EXPECT_EQ(jobs[i].get(), QVariant(QByteArray(100'000 + i * 1'000'000, 'v'))) << i;
  }
}

// Inside its sandbox a helper reads files but cannot create, change or delete one, cannot
// open a socket, and cannot take more memory than its address-space limit.
TEST_F(MediaHelperPoolTest, HelperCannotWriteOpenSocketsOrOutgrowItsMemory) {
  MediaHelperPool pool(testingHelper(), 1, helper::kPictureAddressSpaceLimit);
  const QString fresh = dir_.filePath("new.txt");
  const QVariantList onFresh = pool.run({qint64{t::kOpenForWriting}, fresh}, 10s).toList();
  EXPECT_EQ(onFresh,
            (QVariantList{qint64{EACCES}, qint64{EACCES}, qint64{ENOENT}, qint64{EACCES}}));
  EXPECT_FALSE(QFile::exists(fresh));

  const QString existing = dir_.filePath("kept.txt");
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
  }
  const QVariantList onExisting = pool.run({qint64{t::kOpenForWriting}, existing}, 10s).toList();
  EXPECT_EQ(onExisting, (QVariantList{qint64{EACCES}, qint64{EACCES}, qint64{0}, qint64{EACCES}}));
  QFile kept(existing);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("kept"));

  EXPECT_EQ(pool.run({qint64{t::kOpenSocket}}, 10s),
            QVariant(QVariantList{qint64{EACCES}, qint64{EACCES}, qint64{EACCES}}));
}

// Each pool's helpers get the address space the pool was made with: a picture helper can
// hold a 250-megapixel picture, a probe helper much less, and neither can take gigabytes.
TEST_F(MediaHelperPoolTest, AddressSpaceLimitHolds) {
  struct Case {
    const char* name;
    qint64 limit;
    qint64 bytes;
    bool allowed;
  };
  const qint64 mib = 1 << 20;
  const std::vector<Case> cases{
      {"picture helper, 250 megapixels", helper::kPictureAddressSpaceLimit, 1000 * mib, true},
      {"picture helper, 8 GiB", helper::kPictureAddressSpaceLimit, 8192 * mib, false},
      {"probe helper, 64 MiB", helper::kProbeAddressSpaceLimit, 64 * mib, true},
      {"probe helper, 1 GiB", helper::kProbeAddressSpaceLimit, 1024 * mib, false},
  };
  for (const Case& c : cases) {
    MediaHelperPool pool(testingHelper(), 1, c.limit);
    EXPECT_EQ(pool.run({qint64{t::kAllocate}, c.bytes}, 30s), QVariant(c.allowed)) << c.name;
  }
}

}  // namespace
