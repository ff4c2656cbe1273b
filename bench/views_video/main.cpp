// Video playback through libmpv on a generated 4K H.264 clip (2 s, 25 fps):
// - open to first frame (the handle opened, then the first rendered frame) next to ffmpeg
//   decoding the clip's first frame (process start included); target: within 250 ms of it;
// - a scrub of 100 positions through the playback controller's coalescing seeks, with the
//   longest stretch the UI thread worked (target: under 4 ms).
//
// Usage: views_video_bench (frames drawn with OpenGL on a display, e.g. under xvfb-run; by the
// software renderer under QT_QPA_PLATFORM=offscreen)

#include "app/shell/video_backend.h"
#include "app/views/video/mpv_player.h"
#include "app/views/video/video_playback_controller.h"
#include "app/views/video/video_source_factory.h"
#include "app/views/video/video_surface.h"
#include "bench/support/bench_support.h"
#include "tests/support/ui_stall_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace vellora;
using namespace std::chrono_literals;

namespace {

double msSince(const QElapsedTimer& timer) {
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // As the app: OpenGL contexts share their textures, so frames can be drawn on the card.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("clip-4k.mp4"));
  QProcess::execute(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25", "-t",
                     "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});

  QElapsedTimer ffmpegTimer;
  ffmpegTimer.start();
  QProcess::execute(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-i", clip, "-frames:v", "1", "-f", "null", "-"});
  const double ffmpegMs = msSince(ffmpegTimer);

  shell::initVideoBackend();
  if (!bench::await(shell::videoBackendLoaded())) {
    std::printf("libmpv is not available\n");
    return 1;
  }

  views::VideoPlayerHandle::Collaborators players{&views::MpvPlayer::create,
                                                  &shell::videoBackendReady};
  double openMs = 0;
  {
    auto handle = std::make_shared<views::VideoPlayerHandle>(clip, players);
    QElapsedTimer timer;
    timer.start();
    bench::await(handle->open());
    views::VideoSurface* surface = handle->videoSurface();
    bench::spinUntilDone([&] { return surface && surface->frameCount() >= 1; }, 20'000);
    openMs = msSince(timer);
    bench::await(handle->dispose());
  }
  std::printf("open to first frame: %.1f ms (ffmpeg first frame %.1f ms, difference %.1f ms)\n",
              openMs, ffmpegMs, openMs - ffmpegMs);

  views::VideoSourceFactory sources(
      {[&](QString) -> QCoro::Task<std::optional<library::LibraryFileLocation>> {
         library::LibraryFileLocation location;
         location.path = clip;
         co_return location;
       },
       nullptr, players});
  views::VideoPlaybackController controller(sources);
  library::MediaEntry::Fields fields;
  fields.key = QStringLiteral("f:clip");
  fields.kind = library::MediaKind::video;
  fields.takenTime = QDateTime::currentDateTime();
  bench::await(controller.openItem(library::MediaEntry(fields)));
  bench::spinUntilDone([&] { return controller.handle() && controller.handle()->state().ready; },
                       20'000);

  testing::UiStallProbe probe;
  QElapsedTimer scrub;
  scrub.start();
  controller.startScrub(0us);
  for (int i = 1; i <= 100; ++i) {
    controller.seekTo(std::chrono::microseconds(i * 19'000));
    QElapsedTimer step;
    step.start();
    bench::spinUntilDone([&] { return step.elapsed() >= 16; }, 1000);
  }
  bench::await(controller.endScrub(1'900'000us));
  probe.stop();
  std::printf("scrub of 100 positions: %.0f ms, longest UI-thread stretch %.2f ms (wall %.2f)\n",
              msSince(scrub), probe.longestStallMs(), probe.longestWallStallMs());
  controller.dispose();
  bench::spinUntilDone([] { return false; }, 500);
  return 0;
}
