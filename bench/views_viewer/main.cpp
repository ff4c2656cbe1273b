// The viewer over generated 24 MP JPEGs in a 2560x1440 window, next to a plain QImageReader
// decode of the same file on one thread:
// - the first full frame after opening (the picture decoded at the window's size on the
//   workers, then painted);
// - the switch to the next item, whose picture was decoded while the first one showed
//   (target: under 16 ms);
// - frames of a photo zoomed to 8× while it pans and zooms, painted offscreen on the UI thread
//   (target: p99 under 16 ms).
//
// Usage: views_viewer_bench

#include "app/kit/qf/motion.h"
#include "bench/support/bench_support.h"
#include "tests/app/views/viewer/viewer_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace vellora;
using namespace vellora::views;
namespace viewer = vellora::testing::viewer;

namespace {

double msSince(const QElapsedTimer& timer) {
  return double(timer.nsecsElapsed()) / 1e6;
}

// A 6000x4000 picture with detail everywhere, so that it decodes like a photo.
void write24Mp(const QString& path, int seed) {
  QImage image(6000, 4000, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int v = (x * 7 + y * 13 + seed * 31 + ((x ^ y) & 63)) & 255;
      line[x] = qRgb(v, (v * 3 + y) & 255, (v + x / 8) & 255);
    }
  }
  image.save(path, "JPG", 90);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  viewer::FakeWindow w;
  w.root.window.resize(2560, 1440);
  for (int i = 0; i < 3; ++i) write24Mp(w.dir.path() + u'/' + QString::number(i) + u".jpg"_qs, i);

  QElapsedTimer plain;
  plain.start();
  const QImage reference = QImageReader(w.dir.path() + u"/0.jpg"_qs).read();
  const double plainMs = msSince(plain);
  QElapsedTimer scaled;
  scaled.start();
  QImageReader scaledReader(w.dir.path() + u"/0.jpg"_qs);
  scaledReader.setScaledSize(QSize(2160, 1440));
  const QImage scaledImage = scaledReader.read();
  const double scaledMs = msSince(scaled);

  std::vector<library::MediaEntry> items;
  for (int i = 0; i < 3; ++i) {
    library::MediaEntry::Fields fields = viewer::item(i).fields();
    fields.width = 6000;
    fields.height = 4000;
    items.emplace_back(fields);
  }
  kit::QfMotion::setPlatformReduceMotion(true);
  QElapsedTimer first;
  first.start();
  w.list = items;
  w.index = 0;
  w.viewer = std::make_unique<ViewerView>(w.page(), &w.root.window);
  w.viewer->setGeometry(0, 0, 2560, 1440);
  w.root.window.show();
  bench::spinUntilDone([&] { return w.strip()->photoPage(0)->hasPicture(); });
  QImage frame(2560, 1440, QImage::Format_ARGB32_Premultiplied);
  w.viewer->render(&frame);
  const double firstMs = msSince(first);

  bench::spinUntilDone([&] { return w.strip()->photoPage(1)->hasPicture(); });
  // Back and forth between items whose pictures are decoded: the key, the page change, the
  // window's new inputs and the next frame.
  std::vector<double> switches;
  bool nextReady = true;
  for (int i = 0; i < 20; ++i) {
    const int to = i % 2 == 0 ? 1 : 0;
    bench::spinUntilDone([&] { return w.strip()->photoPage(to)->hasPicture(); });
    w.viewer->render(&frame);
    QElapsedTimer next;
    next.start();
    QTest::keyClick(w.strip(), to == 1 ? Qt::Key_Right : Qt::Key_Left);
    w.viewer->render(&frame);
    switches.push_back(msSince(next));
    nextReady = nextReady && w.strip()->photoPage(to)->hasPicture();
  }
  const double nextMs = percentile(switches, 0.5);
  const double nextMaxMs = percentile(switches, 1.0);
  {
    QElapsedTimer again;
    again.start();
    w.strip()->setConfig(w.strip()->config());
    std::printf("(a new configuration: %.2f ms)\n", msSince(again));
  }
  QfPhotoPage* photo = w.strip()->photoPage(1);
  photo->state().setTransform({8.0, QPointF(-2560 * 3.5, -1440 * 3.5)});
  std::vector<double> frames;
  QImage pageFrame(photo->size(), QImage::Format_ARGB32_Premultiplied);
  // A drag with the wheel turned now and then, as a user pans and zooms.
  QPoint pointer(1280, 720);
  QTest::mousePress(photo, Qt::LeftButton, {}, pointer);
  for (int i = 0; i < 600; ++i) {
    QElapsedTimer one;
    one.start();
    if (i % 3 == 2) {
      QWheelEvent wheel(pointer, photo->mapToGlobal(QPointF(pointer)), QPoint(),
                        QPoint(0, i % 2 ? 30 : -30), Qt::LeftButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(photo, &wheel);
    } else {
      pointer += QPoint(int(std::sin(i / 20.0) * 40), int(std::cos(i / 20.0) * 25));
      QTest::mouseMove(photo, pointer, 1);
    }
    photo->render(&pageFrame);
    frames.push_back(msSince(one));
  }
  QTest::mouseRelease(photo, Qt::LeftButton, {}, pointer);

  std::printf("plain QImageReader decode, full 6000x4000 on one thread: %.1f ms\n", plainMs);
  std::printf("plain QImageReader decode, scaled to 2160x1440 on one thread: %.1f ms\n", scaledMs);
  std::printf("viewer, first full frame at 2560x1440: %.1f ms\n", firstMs);
  std::printf(
      "viewer, switch to a pre-decoded neighbour: median %.2f ms, max %.2f ms (picture ready: "
      "%s; target < 16 ms)\n",
      nextMs, nextMaxMs, nextReady ? "yes" : "no");
  std::printf(
      "viewer, pan and zoom at 8x on 2560x1440: median %.2f ms, p99 %.2f ms, max %.2f ms "
      "(target p99 < 16 ms)\n",
      percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0));
  Q_UNUSED(reference);
  Q_UNUSED(scaledImage);
  return 0;
}
