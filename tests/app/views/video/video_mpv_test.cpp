/*
 * Plays a generated clip through the real libmpv player and compares its pictures with ffmpeg's
 * own decode, so both have to be installed. The clip, the reference frames and the loaded backend
 * are made once for the suite, and SetUp() stops a test early if the clip or the backend is
 * missing. Frames and positions arrive while the event loop runs, so tests spin it until a count
 * or a state is reached instead of expecting values at once. Handles made by openClip() are
 * disposed in TearDown().
 */
#include "app/shell/video_backend.h"
#include "app/views/video/mpv_player.h"
#include "app/views/video/video_player_handle.h"
#include "app/views/video/video_surface.h"
#include "tests/app/library/log_capture.h"
#include "tests/app/views/video/thread_names.h"
#include "tests/support/async.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;
using views::VideoPlayerHandle;
using Duration = std::chrono::microseconds;

// A 3 s clip at 25 fps, 640 x 360, with sound; and ffmpeg's own decode of frames 28 to 32.
class VideoMpvTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    clip = dir->filePath(u"clip.mp4"_qs);
    QProcess::execute(u"ffmpeg"_qs, {u"-v"_qs,        u"error"_qs,
                                     u"-f"_qs,        u"lavfi"_qs,
                                     u"-i"_qs,        u"testsrc=size=640x360:rate=25"_qs,
                                     u"-f"_qs,        u"lavfi"_qs,
                                     u"-i"_qs,        u"sine=frequency=440:sample_rate=48000"_qs,
                                     u"-t"_qs,        u"3"_qs,
                                     u"-c:v"_qs,      u"libx264"_qs,
                                     u"-pix_fmt"_qs,  u"yuv420p"_qs,
                                     u"-c:a"_qs,      u"aac"_qs,
                                     u"-shortest"_qs, clip});
    // execute() blocks until ffmpeg ends, so the clip is complete by now. `n` counts from 0 and
    // the file names from 1: frames 28 to 32 become frame1.png to frame5.png. `-vsync 0` keeps
    // ffmpeg from filling the gap before frame 28 with copies.
    QProcess::execute(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, clip, u"-vf"_qs,
                                     u"select='between(n,28,32)'"_qs, u"-vsync"_qs, u"0"_qs,
                                     dir->filePath(u"frame%d.png"_qs)});
    shell::initVideoBackend();
    ready = await(shell::videoBackendLoaded());
  }
  static void TearDownTestSuite() { delete dir; }

  void SetUp() override {
    ASSERT_TRUE(QFile::exists(clip));
    ASSERT_TRUE(ready) << "libmpv2 is not installed";
  }

  std::shared_ptr<VideoPlayerHandle> openClip() {
    auto handle = std::make_shared<VideoPlayerHandle>(
        clip,
        VideoPlayerHandle::Collaborators{&views::MpvPlayer::create, &shell::videoBackendReady});
    await(handle->open());
    handles.push_back(handle);
    return handle;
  }

  // Runs even when an assertion has ended the test early, so its players are still released. A
  // handle the test disposed itself gets a second dispose(), which it has to allow.
  void TearDown() override {
    for (auto& handle : handles) await(handle->dispose());
  }

  static QTemporaryDir* dir;
  static QString clip;
  static bool ready;
  std::vector<std::shared_ptr<VideoPlayerHandle>> handles;
};

QTemporaryDir* VideoMpvTest::dir = nullptr;
QString VideoMpvTest::clip;
bool VideoMpvTest::ready = false;

// The mean difference per colour channel, from 0 for equal pictures to 255 for black against
// white. `b` is scaled to the size of `a`, and both become 32-bit so that a row can be read as
// QRgb. Neither image may be empty: there would be no pixels to divide by or no rows to read.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int column = 0; column < x.width(); ++column) {
      sum += std::abs(qRed(p[column]) - qRed(q[column])) +
             std::abs(qGreen(p[column]) - qGreen(q[column])) +
             std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
  }
  // Three channels a pixel: if a 640 x 360 picture differs by 3 in red alone, the sum is 691,200
  // over 691,200 channels, which gives 1.
  return sum / (x.width() * x.height() * 3.0);
}

TEST_F(VideoMpvTest, OpensReadyWithItsDurationAndAspectThenFramesAdvance) {
  auto handle = openClip();
  // A reference, not a copy: the waits below depend on seeing it change.
  const auto& state = handle->state();
  EXPECT_TRUE(state.ready);
  EXPECT_FALSE(state.error);
  EXPECT_NEAR(double(state.duration.count()), 3e6, 50'000);
  // The size follows the duration once the first frame is decoded.
  ASSERT_TRUE(spinUntil([&] { return std::abs(state.aspectRatio - 16.0 / 9.0) < 1e-3; }));
  ASSERT_NE(handle->videoSurface(), nullptr);

  await(handle->play());
  views::VideoSurface* surface = handle->videoSurface();
  ASSERT_TRUE(spinUntil([&] { return surface->frameCount() >= 1 && state.position > 200ms; }));
  // Picture, position and count are read with no event loop turn between them, so they form one
  // starting point.
  const QImage first = surface->frame();
  const Duration firstPosition = state.position;
  const int firstCount = surface->frameCount();
  // Five frames are 0.2 s at 25 fps, enough for the moving parts of the test picture to change. An
  // unchanged picture would score 0, below the 0.1 asked for.
  ASSERT_TRUE(spinUntil([&] { return surface->frameCount() >= firstCount + 5; }));
  EXPECT_GT(state.position, firstPosition);
  EXPECT_EQ(surface->frame().size(), QSize(640, 360));
  EXPECT_GT(meanDifference(first, surface->frame()), 0.1);
  EXPECT_TRUE(state.playing);
}

TEST_F(VideoMpvTest, ASeekLandsOnTheFrameFfmpegDecodesThere) {
  auto handle = openClip();
  views::VideoSurface* surface = handle->videoSurface();
  // Opening shows a frame without play(). It is awaited before counting, or it could pass for the
  // frame of the seek.
  ASSERT_TRUE(spinUntil([&] { return surface->frameCount() >= 1; }));
  const int before = surface->frameCount();
  await(handle->seek(1200ms));
  ASSERT_TRUE(spinUntil([&] { return surface->frameCount() > before; }));
  spin(200);  // any later frame of the same seek
  // 40 ms is the length of one frame at 25 fps, the most the position may be off.
  EXPECT_LE(std::abs(handle->state().position.count() - 1'200'000), 40'000);
  // Looks for the nearest of five neighbours, not an exact match, since two decoding paths may
  // convert colours slightly differently.
  double best = 1e9;
  int bestFrame = -1;
  for (int i = 1; i <= 5; ++i) {
    const QImage decoded(dir->filePath(u"frame%1.png"_qs.arg(i)));
    ASSERT_FALSE(decoded.isNull());
    const double difference = meanDifference(surface->frame(), decoded);
    if (difference < best) {
      best = difference;
      // frame1.png holds frame 28, hence 27 + i. The expected match is i = 3, frame 30, which is
      // 1.2 s x 25.
      bestFrame = 27 + i;
    }
  }
  EXPECT_EQ(bestFrame, 30);
}

TEST_F(VideoMpvTest, PlayAfterTheEndStartsFromZero) {
  auto handle = openClip();
  // Starts 0.3 s before the end to keep the wait short.
  await(handle->seek(2700ms));
  await(handle->play());
  ASSERT_TRUE(spinUntil([&] { return handle->state().completed; }, 10'000));
  EXPECT_FALSE(handle->state().playing);
  EXPECT_EQ(handle->state().position, handle->state().duration);
  await(handle->play());
  ASSERT_TRUE(spinUntil([&] { return handle->state().playing; }));
  EXPECT_FALSE(handle->state().completed);
  // The position stood at the full 3 s, so a value below 1 s shows that playback was rewound.
  EXPECT_LT(handle->state().position, 1s);
}

TEST_F(VideoMpvTest, DisposingAtAnyPointLeavesNothingRunning) {
  // While opening, while playing, and twice.
  auto opening = std::make_shared<VideoPlayerHandle>(
      clip, VideoPlayerHandle::Collaborators{&views::MpvPlayer::create, &shell::videoBackendReady});
  // The task is kept and awaited after dispose(): an open() whose handle is disposed meanwhile
  // must still come to an end, and leave no surface.
  auto openTask = opening->open();
  await(opening->dispose());
  await(std::move(openTask));
  EXPECT_EQ(opening->videoSurface(), nullptr);

  auto handle = openClip();
  int states = 0;
  auto listening = handle->states().listen([&](const views::VideoPlaybackState&) { ++states; });
  await(handle->play());
  spin(100);
  await(handle->dispose());
  // Counted once dispose() has finished; the 300 ms that follow must add no state.
  const int after = states;
  spin(300);
  EXPECT_EQ(states, after);
  await(handle->dispose());
}

// The app may end while a release nobody waits for is under way, or before one started: its
// exit finishes them, so no libmpv thread outlives the application object.
TEST_F(VideoMpvTest, TheAppsEndFinishesTheReleasesNobodyWaitedFor) {
  auto disposing = openClip();
  await(disposing->play());
  views::VideoSurface* surface = disposing->videoSurface();
  ASSERT_TRUE(spinUntil([&] { return surface->frameCount() >= 2; }));
  auto kept = openClip();
  // Shows that the name is right while players run; with a wrong one, the empty list below would
  // prove nothing.
  ASSERT_TRUE(threadNames().contains(u"vídeo-quadros"_qs));

  // Not awaited, so the event loop gets no turn before releaseAll(), which has to have ended the
  // threads of both players by the time it returns.
  disposing->dispose();
  views::MpvPlayer::releaseAll();
  const QStringList left = videoThreads(u"vídeo-quadros"_qs);
  EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(u", "));
  EXPECT_TRUE(spinUntil([&] { return disposing->isDisposed() && !disposing->videoSurface(); }));
}

TEST_F(VideoMpvTest, AMissingFileEndsInError) {
  auto handle = std::make_shared<VideoPlayerHandle>(
      dir->filePath(u"missing.mp4"_qs),
      VideoPlayerHandle::Collaborators{&views::MpvPlayer::create, &shell::videoBackendReady});
  // Registered before open(), so TearDown() disposes the handle although opening fails.
  handles.push_back(handle);
  LogCapture log;
  await(handle->open());
  EXPECT_EQ(log.lines, QStringList{u"vídeo: o libmpv avisou um erro"_qs});
  EXPECT_TRUE(handle->state().error);
  EXPECT_FALSE(handle->state().ready);
}

}  // namespace
}  // namespace vellora::testing
