#include "app/shell/video_backend.h"
#include "app/views/video/mpv_gl_surface.h"
#include "app/views/video/mpv_gl_view.h"
#include "app/views/video/mpv_player.h"
#include "app/views/video/video_player_handle.h"
#include "app/views/video/video_source_factory.h"
#include "app/views/video/viewer_video_page.h"
#include "app/views/video/viewer_video_slots.h"
#include "tests/app/views/video/thread_names.h"
#include "tests/app/views/viewer/viewer_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace vellora::testing {
namespace {

using library::MediaKind;
using views::MpvGlSurface;
using views::MpvGlView;
using views::VideoPlayerHandle;

// The app's contexts share their textures (the app sets this before its application object
// exists; so does this test, before main makes one).
const bool kSharedContexts = [] {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return true;
}();

bool near(QRgb pixel, QColor colour) {
  return std::abs(qRed(pixel) - colour.red()) < 40 &&
         std::abs(qGreen(pixel) - colour.green()) < 40 &&
         std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// A 10 s clip, 320 x 180 at 25 fps: red above, blue below, so the picture's colours and its
// way up both show. Long enough that on a busy machine, where the first frames take long to
// draw and libmpv drops frames to keep time, playback does not end before a few are shown.
class VideoGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    clip = dir->filePath(u"halves.mp4"_qs);
    QProcess::execute(
        u"ffmpeg"_qs,
        {u"-v"_qs, u"error"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
         u"color=c=red:s=320x180:r=25,drawbox=x=0:y=90:w=320:h=90:color=blue:t=fill"_qs, u"-t"_qs,
         u"10"_qs, u"-c:v"_qs, u"libx264"_qs, u"-pix_fmt"_qs, u"yuv420p"_qs, clip});
    shell::initVideoBackend();
    ready = await(shell::videoBackendLoaded());
  }
  static void TearDownTestSuite() { delete dir; }

  void SetUp() override {
    ASSERT_TRUE(QFile::exists(clip));
    ASSERT_TRUE(ready) << "libmpv2 is not installed";
    ASSERT_TRUE(MpvGlSurface::available()) << "no OpenGL on this display";
  }

  static VideoPlayerHandle::Collaborators players() {
    return {&views::MpvPlayer::create, &shell::videoBackendReady};
  }

  static QTemporaryDir* dir;
  static QString clip;
  static bool ready;
};

QTemporaryDir* VideoGlTest::dir = nullptr;
QString VideoGlTest::clip;
bool VideoGlTest::ready = false;

// What the view shows, read back from its own framebuffer.
void expectHalves(MpvGlView* view) {
  const QImage shown = view->grabFramebuffer();
  ASSERT_FALSE(shown.isNull());
  const QRgb top = shown.pixel(shown.width() / 2, shown.height() / 4);
  const QRgb bottom = shown.pixel(shown.width() / 2, shown.height() * 3 / 4);
  EXPECT_TRUE(near(top, Qt::red)) << qPrintable(QColor(top).name());
  EXPECT_TRUE(near(bottom, Qt::blue)) << qPrintable(QColor(bottom).name());
}

TEST_F(VideoGlTest, TheWidgetShowsTheClipsFramesTheRightWayUp) {
  auto handle = std::make_shared<VideoPlayerHandle>(clip, players());
  await(handle->open());
  ASSERT_TRUE(handle->state().ready);
  auto* surface = dynamic_cast<MpvGlSurface*>(handle->videoSurface());
  ASSERT_NE(surface, nullptr);

  QWidget window;
  window.resize(640, 360);
  QWidget* made = surface->createView(&window);
  auto* view = qobject_cast<MpvGlView*>(made);
  ASSERT_NE(view, nullptr);
  view->setGeometry(window.rect());
  window.show();
  await(handle->play());
  ASSERT_TRUE(spinUntil([&] { return view->drawnFrames() > 2; }, 10'000));
  EXPECT_GT(surface->frameCount(), 2);
  expectHalves(view);

  await(handle->dispose());
  EXPECT_EQ(handle->videoSurface(), nullptr);
}

// Videos come from the clip; every handle made is kept to look at afterwards.
class RecordingSources final : public views::VideoSourceFactory {
 public:
  using VideoSourceFactory::VideoSourceFactory;
  std::vector<std::shared_ptr<VideoPlayerHandle>> made;

  QCoro::Task<std::shared_ptr<VideoPlayerHandle>> create(library::MediaEntry item) override {
    auto creating = VideoSourceFactory::create(std::move(item));
    std::shared_ptr<VideoPlayerHandle> handle = co_await std::move(creating);
    if (handle) made.push_back(handle);
    co_return handle;
  }
};

TEST_F(VideoGlTest, TheViewerPlaysTheOpenVideoOnTheCardAndReleasesItWhenItGoes) {
  const library::MediaEntry video = viewer::item(0, MediaKind::video);
  RecordingSources sources(
      {[](QString) -> QCoro::Task<std::optional<library::LibraryFileLocation>> {
         library::LibraryFileLocation location;
         location.root.available = true;
         location.path = clip;
         co_return location;
       },
       nullptr, players()});
  viewer::FakeWindow window;
  window.videoSlots = views::makeViewerVideoSlots(sources);
  window.open({video, viewer::item(1)}, 0);
  auto* playback =
      dynamic_cast<views::PlaybackViewerVideo*>(&window.viewer->state().videoController());
  ASSERT_NE(playback, nullptr);

  auto* page = window.strip()->findChild<views::ViewerVideoPage*>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(
      spinUntil([&] { return page->face() == views::ViewerVideoPage::Face::frame; }, 10'000));
  auto* view = qobject_cast<MpvGlView*>(page->videoFrame()->view());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(spinUntil([&] { return view->drawnFrames() > 2; }, 10'000));
  expectHalves(view);
  ASSERT_EQ(sources.made.size(), 1u);
  std::shared_ptr<VideoPlayerHandle> handle = sources.made[0];
  EXPECT_TRUE(handle->state().playing);

  window.viewer.reset();
  EXPECT_TRUE(spinUntil([&] { return handle->isDisposed() && !handle->videoSurface(); }));
}

// The viewer does not wait for its player's release, and the app may end before the event loop
// runs again: the render context was then still being freed on its thread while the display
// closed. The app's exit finishes every release first.
TEST_F(VideoGlTest, TheAppsEndFinishesTheReleasesNobodyWaitedFor) {
  auto disposing = std::make_shared<VideoPlayerHandle>(clip, players());
  await(disposing->open());
  await(disposing->play());
  auto* surface = disposing->videoSurface();
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(spinUntil([&] { return surface->frameCount() > 2; }, 10'000));
  // And one whose release never started (the viewer's pause found no event loop to answer).
  auto kept = std::make_shared<VideoPlayerHandle>(clip, players());
  await(kept->open());
  ASSERT_TRUE(kept->state().ready);
  ASSERT_TRUE(threadNames().contains(u"vídeo-gl"_qs));

  disposing->dispose();
  views::MpvPlayer::releaseAll();
  const QStringList left = videoThreads(u"vídeo-gl"_qs);
  EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(u", "));

  // Should the event loop run again, the releases under way end quietly.
  EXPECT_TRUE(spinUntil([&] { return disposing->isDisposed() && !disposing->videoSurface(); }));
  await(kept->dispose());
  EXPECT_EQ(kept->videoSurface(), nullptr);
}

}  // namespace
}  // namespace vellora::testing
