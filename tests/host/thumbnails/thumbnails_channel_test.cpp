/*
 * Drives the media channel the way a client would, by method name and argument map, and checks the
 * shape of the replies and the limit on parallel picture jobs. A call travels from the
 * MethodChannel through the handler set in SetUp to the MediaChannel, whose reply is awaited. By
 * default decoding happens in helper processes; a test that needs to observe the decoders must
 * switch to in-process services before it sends its calls.
 */
#include "engine/method_channel.h"
#include "host/media/in_process_services.h"
#include "host/media/thumbs/thumbnails.h"
#include "host/media_channel.h"
#include "tests/host/thumbnails/fixtures.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

using namespace vellora::engine;
using vellora::host::MediaChannel;
using vellora::testing::await;
using vellora::testing::spinUntil;
namespace media = vellora::testing::media;
namespace thumbs = vellora::host::thumbs;

namespace {

class ThumbnailsChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The handler looks up media_ at each call, so decodeInProcess() can replace the object later
    // without registering again.
    channel_.setMethodCallHandler(
        [this](const MethodCall& call, MethodResult result) { media_->handle(call, result); });
  }
  // Decodes in this process instead of the helpers, for tests that watch the decoders run.
  void decodeInProcess() {
    media_ = std::make_unique<MediaChannel>(vellora::host::media::inProcessMediaServices());
  }
  // The hook is shared by the process and may refer to a test's local counters, so it is cleared
  // before another test runs.
  void TearDown() override { thumbs::setOperationHookForTests({}); }

  QString photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir_.filePath(QString("%1x%2.jpg").arg(width).arg(height));
    media::writeFile(path, media::jpegBytes(image));
    return path;
  }
  MethodReply call(const QString& method, const QVariantMap& arguments) {
    return await(channel_.invokeMethod(method, arguments));
  }

  QTemporaryDir dir_;
  // Declared before channel_, which is given its address, and so destroyed after it.
  ChannelRegistry registry_;
  MethodChannel channel_{QStringLiteral("vellora/media"), &registry_};
  // With the services this build provides: every decode runs in a helper process.
  std::unique_ptr<MediaChannel> media_ = std::make_unique<MediaChannel>();
};

TEST_F(ThumbnailsChannelTest, RepliesCarryJpegBuffersAndPixelMaps) {
  const QString file = photo(4000, 3000);
  const MethodReply thumbnails =
      call("thumbnails", {{"path", file}, {"sizes", QVariantList{qint64(512), qint64(256)}}});
  ASSERT_TRUE(thumbnails.isSuccess());
  const QVariantList jpegs = thumbnails.value().toList();
  ASSERT_EQ(jpegs.size(), 2);
  EXPECT_EQ(jpegs[0].typeId(), QMetaType::QByteArray);
  EXPECT_EQ(QImage::fromData(jpegs[0].toByteArray(), "JPEG").size(), QSize(512, 384));
  EXPECT_EQ(QImage::fromData(jpegs[1].toByteArray(), "JPEG").size(), QSize(256, 192));

  const MethodReply pixels = call("pixels", {{"path", file}, {"maxPixel", qint64(100)}});
  ASSERT_TRUE(pixels.isSuccess());
  const QVariantMap map = pixels.value().toMap();
  EXPECT_EQ(map.value("width"), QVariant(qint64(100)));
  EXPECT_EQ(map.value("height"), QVariant(qint64(75)));
  EXPECT_EQ(map.value("bytes").toByteArray().size(), 100 * 75 * 4);

  // A file that is no picture is a null reply, not an error.
  EXPECT_EQ(call("thumbnails", {{"path", dir_.path()}, {"sizes", QVariantList{qint64(64)}}}),
            MethodReply::success());
  EXPECT_EQ(call("pixels", {{"path", dir_.filePath("gone.png")}, {"maxPixel", qint64(64)}}),
            MethodReply::success());
}

TEST_F(ThumbnailsChannelTest, NeverMoreThanFourPictureJobsAtOnce) {
  decodeInProcess();  // the hook below sees only decodes of this process
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> jobs{0};
  thumbs::setOperationHookForTests([&] {
    const int now = ++running;
    int seen = most.load();
    // Raises the maximum without a lock: a failed exchange reloads `seen`, and the loop ends once
    // this count is stored or another thread has stored one at least as high.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    ++jobs;
    QThread::msleep(60);  // hold the place long enough for the others to pile up
    --running;
  });
  const QString file = photo(800, 600);
  std::vector<std::optional<MethodReply>> replies(12);
  std::vector<QCoro::Task<>> tasks;
  // The arguments are taken by value because the coroutine can suspend while the caller's
  // temporaries are destroyed. The closure and `replies` are captured state, so both must outlive
  // the tasks.
  auto send = [&](int i, QString method, QVariantMap arguments) -> QCoro::Task<> {
    replies[i] = co_await channel_.invokeMethod(method, arguments);
  };
  for (int i = 0; i < 12; ++i) {
    // Six calls of each method alternate, which shows that thumbnails and pixels share one limit.
    if (i % 2 == 0) {
      tasks.push_back(send(i, "thumbnails", {{"path", file}, {"sizes", QVariantList{qint64(64)}}}));
    } else {
      tasks.push_back(send(i, "pixels", {{"path", file}, {"maxPixel", qint64(32)}}));
    }
  }
  ASSERT_TRUE(spinUntil(
      [&] { return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r; }); },
      30000));
  EXPECT_EQ(jobs.load(), 12);
  EXPECT_LE(most.load(), MediaChannel::kThumbnailGate);
  // Equality also catches a channel that runs fewer jobs at once than the gate permits, which the
  // upper bound alone would accept.
  EXPECT_EQ(most.load(), MediaChannel::kThumbnailGate);
  for (const auto& reply : replies) EXPECT_TRUE(reply->isSuccess() && !reply->value().isNull());
}

}  // namespace
