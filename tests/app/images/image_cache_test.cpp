#include "app/library/images/image_cache.h"

#include "app/core/worker.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

using namespace vellora::images;
using vellora::testing::LogCapture;
using vellora::testing::spinUntil;

namespace {

// Releases the loads that wait on it.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// What the fake provider's loads share: how many ran, on which thread they decoded, and the
// gate they wait at (none: no wait).
struct LoadLog {
  int loads = 0;
  QThread* decodeThread = nullptr;
  Gate* gate = nullptr;
};

// A provider of a solid picture `side` pixels square, named by `name`; `fails` makes the
// decode throw.
class FakeImage final : public ImageProvider {
 public:
  FakeImage(std::shared_ptr<LoadLog> log, QString name, int side = 10, bool fails = false)
      : log_(std::move(log)), name_(std::move(name)), side_(side), fails_(fails) {}

  ImageKey key() const override { return ImageKey::of(name_, u"FakeImage("_qs + name_ + u')'); }
  std::unique_ptr<ImageProvider> clone() const override {
    return std::make_unique<FakeImage>(*this);
  }
  QCoro::Task<DecodedImage> load(QThreadPool& workers) const override {
    const auto log = log_;
    const int side = side_;
    const bool fails = fails_;
    ++log->loads;
    if (log->gate) {
      auto waiting = qCoro(log->gate, &Gate::opened);
      co_await std::move(waiting);
    }
    auto decoding = vellora::core::runIn(&workers, [log, side, fails] {
      log->decodeThread = QThread::currentThread();
      if (fails) throw std::runtime_error("quebrada");
      QImage image(side, side, QImage::Format_RGB32);
      image.fill(Qt::red);
      return std::make_shared<const ImageFrames>(ImageFrames::still(image));
    });
    DecodedImage image = co_await std::move(decoding);
    co_return image;
  }

 private:
  std::shared_ptr<LoadLog> log_;
  QString name_;
  int side_;
  bool fails_;
};

// One listener's view of a stream.
struct Heard {
  DecodedImage image;
  int images = 0;
  int errors = 0;
  bool onUiThread = true;
  ImageListener listener() {
    return {[this](const DecodedImage& i) {
              image = i;
              ++images;
              onUiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
            },
            [this](const ImageError&) { ++errors; }};
  }
};

constexpr qint64 kTenSquare = 10 * 10 * 4;  // one 10 × 10 picture at 32 bits

class ImageCacheTest : public ::testing::Test {
 protected:
  std::shared_ptr<LoadLog> log = std::make_shared<LoadLog>();
  Gate gate;
};

TEST_F(ImageCacheTest, OneDecodeOnAWorkerServesEveryListenerOnTheUiThread) {
  log->gate = &gate;
  ImageCache cache;
  Heard first, second, late;
  // Two providers made apart, with equal keys, share one load.
  ImageSubscription a = FakeImage(log, "a").resolve(cache)->listen(first.listener());
  ImageSubscription b = FakeImage(log, "a").resolve(cache)->listen(second.listener());
  EXPECT_EQ(cache.loadsStarted(), 1);
  EXPECT_TRUE(cache.isLoading(FakeImage(log, "a").key()));

  emit gate.opened();
  ASSERT_TRUE(spinUntil([&] { return first.images == 1 && second.images == 1; }));
  EXPECT_EQ(log->loads, 1);
  EXPECT_NE(log->decodeThread, QCoreApplication::instance()->thread());
  EXPECT_TRUE(first.onUiThread && second.onUiThread);
  EXPECT_EQ(first.image, second.image);
  EXPECT_TRUE(cache.contains(FakeImage(log, "a").key()));

  // A listener that comes later hears the kept picture before listen() returns.
  ImageSubscription c = FakeImage(log, "a").resolve(cache)->listen(late.listener());
  EXPECT_EQ(late.images, 1);
  EXPECT_EQ(late.image, first.image);
  EXPECT_EQ(cache.loadsStarted(), 1);
}

TEST_F(ImageCacheTest, KeepsAtMostItsBytesDroppingTheLeastRecentlyUsed) {
  ImageCache cache(kTenSquare * 2 + kTenSquare / 2);
  Heard heard;
  for (const char* name : {"a", "b"}) {
    ImageSubscription s = FakeImage(log, name).resolve(cache)->listen(heard.listener());
    ASSERT_TRUE(spinUntil([&] { return cache.contains(FakeImage(log, name).key()); }));
  }
  EXPECT_EQ(cache.currentBytes(), 2 * kTenSquare);
  // Using "a" again makes "b" the oldest; "c" pushes it out.
  FakeImage(log, "a").resolve(cache);
  {
    ImageSubscription s = FakeImage(log, "c").resolve(cache)->listen(heard.listener());
    ASSERT_TRUE(spinUntil([&] { return cache.contains(FakeImage(log, "c").key()); }));
  }
  EXPECT_TRUE(cache.contains(FakeImage(log, "a").key()));
  EXPECT_FALSE(cache.contains(FakeImage(log, "b").key()));
  EXPECT_EQ(cache.currentBytes(), 2 * kTenSquare);
  EXPECT_EQ(cache.keptCount(), 2);

  // A picture larger than the whole budget is shown but never kept.
  Heard big;
  ImageSubscription s = FakeImage(log, "big", 40).resolve(cache)->listen(big.listener());
  ASSERT_TRUE(spinUntil([&] { return big.images == 1; }));
  EXPECT_FALSE(cache.contains(FakeImage(log, "big", 40).key()));
  EXPECT_LE(cache.currentBytes(), cache.maxBytes());

  cache.setMaxBytes(kTenSquare);
  EXPECT_EQ(cache.keptCount(), 1);
  EXPECT_TRUE(cache.contains(FakeImage(log, "c").key()));
}

TEST_F(ImageCacheTest, WhenTheLastListenerLeavesBeforeTheResultItIsDropped) {
  log->gate = &gate;
  ImageCache cache;
  Heard heard;
  {
    ImageSubscription a = FakeImage(log, "a").resolve(cache)->listen(heard.listener());
    ImageSubscription b = FakeImage(log, "a").resolve(cache)->listen(heard.listener());
    a.leave();
    EXPECT_TRUE(cache.isLoading(FakeImage(log, "a").key()));  // one listener is still there
  }
  EXPECT_FALSE(cache.isLoading(FakeImage(log, "a").key()));
  emit gate.opened();
  ASSERT_TRUE(spinUntil([&] { return log->decodeThread != nullptr; }));
  vellora::testing::spin(50);
  EXPECT_FALSE(cache.contains(FakeImage(log, "a").key()));
  EXPECT_EQ(heard.images, 0);

  // Asked again, the picture is loaded again.
  log->gate = nullptr;
  ImageSubscription again = FakeImage(log, "a").resolve(cache)->listen(heard.listener());
  ASSERT_TRUE(spinUntil([&] { return heard.images == 1; }));
  EXPECT_EQ(cache.loadsStarted(), 2);
}

TEST_F(ImageCacheTest, AFailedLoadReachesItsListenersOrTheLogAndIsNotKept) {
  ImageCache cache;
  Heard heard;
  ImageSubscription s = FakeImage(log, "x", 10, true).resolve(cache)->listen(heard.listener());
  ASSERT_TRUE(spinUntil([&] { return heard.errors == 1; }));
  EXPECT_FALSE(cache.contains(FakeImage(log, "x").key()));
  EXPECT_FALSE(cache.isLoading(FakeImage(log, "x").key()));

  // Nobody takes the error of a load listened to without an error handler: one log line.
  LogCapture logs;
  bool shown = false;
  ImageSubscription quiet = FakeImage(log, "y", 10, true)
                                .resolve(cache)
                                ->listen({[&](const DecodedImage&) { shown = true; }, {}});
  ASSERT_TRUE(spinUntil([&] { return !logs.lines.isEmpty(); }));
  EXPECT_FALSE(shown);
  ASSERT_EQ(logs.lines.size(), 1);
  EXPECT_TRUE(logs.lines[0].startsWith(u"imagens: ao carregar FakeImage(y): runtime_error"_qs))
      << logs.lines[0].toStdString();
}

}  // namespace

#include "image_cache_test.moc"
