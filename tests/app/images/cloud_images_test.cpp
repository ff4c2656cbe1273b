/*
 * Checks how pictures stored in the cloud reach a listener, alone and as the viewer's preview
 * followed by the full picture. A fake cache hands out PNG bytes from memory, a provider turns
 * them into a decoded image, and the image cache passes the result to whoever listens. Results
 * arrive through the event loop, so the tests spin until a recorded value changes. Pictures are
 * told apart by their pixel size, and a gate holds back the display image so that the order of
 * preview and full picture is fixed.
 */
#include "app/library/images/cloud_image_provider.h"
#include "app/library/images/cloud_media_cache.h"
#include "app/library/images/image_cache.h"
#include "app/library/images/viewer_cloud_image.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QHash>
#include <QImage>

#include <qcoro/qcorosignal.h>

using namespace vellora::images;
using vellora::testing::LogCapture;
using vellora::testing::spin;
using vellora::testing::spinUntil;

namespace {

// Q_OBJECT inside a .cpp file needs the generated .moc included at the end of this file; without
// it the signal has no definition to link to.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// PNG keeps the pixel size exactly, which the tests rely on to tell which picture was shown.
QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// A cloud media cache of fixed bytes; a display image with a gate waits until it opens, and
// one set to throw fails with the cache's own error.
class FakeCloudCache final : public CloudMediaCache {
 public:
  QCoro::Task<std::optional<QByteArray>> thumbnail(QString contentId) override {
    // Counted before the lookup, so a read that finds nothing counts too.
    ++thumbnailReads;
    co_return thumbnails.contains(contentId) ? std::optional(thumbnails.value(contentId))
                                             : std::nullopt;
  }
  QCoro::Task<std::optional<QByteArray>> displayImage(QString contentId) override {
    ++displayReads;
    // The gate is looked at once per read: setting displayGate later does not hold a read that is
    // already past this point.
    if (displayGate) {
      auto waiting = qCoro(displayGate, &Gate::opened);
      co_await std::move(waiting);
    }
    // Tested after the gate, so with both set the failure comes only once the gate opens. That
    // lets a test show the preview first and fail the full picture afterwards.
    if (displayFails) throw std::runtime_error("cache quebrado");
    co_return displays.contains(contentId) ? std::optional(displays.value(contentId))
                                           : std::nullopt;
  }

  QHash<QString, QByteArray> thumbnails;
  QHash<QString, QByteArray> displays;
  Gate* displayGate = nullptr;
  bool displayFails = false;
  int thumbnailReads = 0;
  int displayReads = 0;
};

CloudImageProvider provider(FakeCloudCache& cache, const QString& id, CloudImageLoad load) {
  return CloudImageProvider(cache, {id, load});
}

// Rethrows the stored exception to get at its text, so error.error must hold one. An exception not
// derived from std::exception passes on to the caller.
std::optional<QString> errorText(const ImageError& error) {
  try {
    std::rethrow_exception(error.error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return std::nullopt;
}

TEST(CloudImageProvider, LoadsTheCachedBytesOfItsKindOrFailsWhenTheCloudHasNone) {
  FakeCloudCache cloud;
  cloud.thumbnails.insert("c1", png(32, 24));
  // An entry with no bytes: the read for c2 returns a filled optional around an empty array, while
  // c1 has no entry and returns nullopt. Both must end in the same error.
  cloud.displays.insert("c2", QByteArray());
  ImageCache cache;

  const auto thumb = provider(cloud, "c1", CloudImageLoad::thumbnail);
  const auto display = provider(cloud, "c1", CloudImageLoad::display);
  // The kind of load is part of the key. If it were not, a thumbnail kept in the cache would be
  // served where the display image was asked for.
  EXPECT_FALSE(thumb.key() == display.key());
  EXPECT_TRUE(thumb.key() == provider(cloud, "c1", CloudImageLoad::thumbnail).key());
  EXPECT_EQ(display.key().text(), u"CloudImageProvider(display)"_qs);
  EXPECT_EQ(display.debugLabel(), u"nuvem display"_qs);

  DecodedImage image;
  ImageSubscription s =
      thumb.resolve(cache)->listen({[&](const DecodedImage& i) { image = i; }, {}});
  ASSERT_TRUE(spinUntil([&] { return image != nullptr; }));
  EXPECT_EQ(image->size(), QSize(32, 24));

  // No display image for c1, and an empty one for c2.
  for (const QString& id : {u"c1"_qs, u"c2"_qs}) {
    std::optional<ImageError> failure;
    ImageSubscription f = provider(cloud, id, CloudImageLoad::display)
                              .resolve(cache)
                              ->listen({{}, [&](const ImageError& e) { failure = e; }});
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(errorText(*failure), u"a imagem não está na nuvem"_qs);
    EXPECT_EQ(failure->context, u"ao carregar a imagem da nuvem (display)"_qs);
  }
}

// One viewer picture of content "c": the 512 thumbnail as preview, the display image as full.
class ViewerCloudImageTest : public ::testing::Test {
 protected:
  // Builds new providers on each call; they still match earlier ones in the cache because keys
  // compare by content id and kind of load, not by object.
  ViewerCloudImage viewerImage() {
    return ViewerCloudImage(
        std::make_shared<CloudImageProvider>(provider(cloud, "c", CloudImageLoad::thumbnail)),
        std::make_shared<CloudImageProvider>(provider(cloud, "c", CloudImageLoad::display)),
        [this](ViewerCloudImageState state) { states.push_back(state); });
  }
  ImageListener listener() {
    return {[this](const DecodedImage& i) { shown.push_back(i); },
            [this](const ImageError& e) { errors.push_back(e); }};
  }

  // Declared before the cache, so it is destroyed after it; the providers read from this object.
  FakeCloudCache cloud;
  ImageCache cache;
  Gate gate;
  // States in the order reported, so a test can compare the whole sequence and notice a repeated
  // or extra one.
  std::vector<ViewerCloudImageState> states;
  std::vector<DecodedImage> shown;
  std::vector<ImageError> errors;
};

TEST_F(ViewerCloudImageTest, AFullPictureAlreadyCachedShowsAtOnceWithoutPreviewOrLoading) {
  cloud.thumbnails.insert("c", png(16, 12));
  cloud.displays.insert("c", png(160, 120));
  {
    // Fills the cache, then drops its subscription at the end of the block. What the viewer
    // picture finds afterwards is the kept picture, not a load still running for another listener.
    ImageSubscription warm = provider(cloud, "c", CloudImageLoad::display)
                                 .resolve(cache)
                                 ->listen({[](const DecodedImage&) {}, {}});
    ASSERT_TRUE(spinUntil(
        [&] { return cache.contains(provider(cloud, "c", CloudImageLoad::display).key()); }));
  }
  ImageSubscription s = viewerImage().resolve(cache)->listen(listener());
  ASSERT_EQ(shown.size(), 1u);  // before listen() returned
  EXPECT_EQ(shown[0]->size(), QSize(160, 120));
  // Zero reads means that the preview was not even requested, not merely hidden.
  EXPECT_EQ(cloud.thumbnailReads, 0);
  EXPECT_EQ(states, std::vector{ViewerCloudImageState::ready});
  // Equal viewer pictures name the same providers; the callback does not count.
  EXPECT_TRUE(
      viewerImage() ==
      ViewerCloudImage(
          std::make_shared<CloudImageProvider>(provider(cloud, "c", CloudImageLoad::thumbnail)),
          std::make_shared<CloudImageProvider>(provider(cloud, "c", CloudImageLoad::display)), {}));
}

TEST_F(ViewerCloudImageTest, PreviewThenFullPicture) {
  cloud.thumbnails.insert("c", png(16, 12));
  cloud.displays.insert("c", png(160, 120));
  cloud.displayGate = &gate;
  ImageSubscription s = viewerImage().resolve(cache)->listen(listener());
  // Compared without spinning first: the loading state must be reported by the time listen()
  // returns.
  EXPECT_EQ(states, std::vector{ViewerCloudImageState::loading});
  ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
  EXPECT_EQ(shown[0]->size(), QSize(16, 12));
  // A signal is not remembered. Emitted before the display read waits on it, it would be lost and
  // the full picture would not come.
  emit gate.opened();
  ASSERT_TRUE(spinUntil([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown[1]->size(), QSize(160, 120));
  EXPECT_EQ(states, (std::vector{ViewerCloudImageState::loading, ViewerCloudImageState::ready}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ViewerCloudImageTest, AFailedFullPictureKeepsTheShownPreviewWithoutAnError) {
  cloud.thumbnails.insert("c", png(16, 12));
  cloud.displayGate = &gate;
  cloud.displayFails = true;
  LogCapture logs;
  ImageSubscription s = viewerImage().resolve(cache)->listen(listener());
  ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
  emit gate.opened();
  ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
  // The checks below are for things that must not happen, so the event loop runs a little longer
  // to give a late error or log line the chance to show up.
  spin(20);
  EXPECT_EQ(states, (std::vector{ViewerCloudImageState::loading, ViewerCloudImageState::failed}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->size(), QSize(16, 12));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(logs.lines.isEmpty()) << logs.lines.join('\n').toStdString();
}

TEST_F(ViewerCloudImageTest, WhenBothFailTheErrorIsReportedQuietlyInItsContext) {
  cloud.displayFails = true;  // and no thumbnail at all
  LogCapture logs;
  // The listener has no error handler, which is what sends the failure to the log instead.
  ImageSubscription s = viewerImage().resolve(cache)->listen(
      {[this](const DecodedImage& i) { shown.push_back(i); }, {}});
  ASSERT_TRUE(spinUntil([&] { return !logs.lines.isEmpty(); }));
  spin(20);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(states.back(), ViewerCloudImageState::failed);
  // Two loads fail here, the thumbnail for want of an entry and the display image by its
  // exception, yet a single line may be logged.
  ASSERT_EQ(logs.lines.size(), 1);
  EXPECT_TRUE(logs.lines[0].startsWith(u"imagens: ao carregar a imagem da nuvem: "_qs))
      << logs.lines[0].toStdString();

  // The last listener leaving lets go of both streams.
  s.leave();
  EXPECT_FALSE(cache.isLoading(provider(cloud, "c", CloudImageLoad::display).key()));
}

}  // namespace

#include "cloud_images_test.moc"
