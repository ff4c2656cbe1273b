// Paint time of 300 skeleton boxes under one shimmer scope in a 1280 x 800 view, per animation
// tick, next to the same boxes painted flat (no scope). Target: the shimmer at most twice the
// flat paint and under 4 ms a frame.
//   QT_QPA_PLATFORM=offscreen build/bin/skeleton_bench [ticks]
#include "app/kit/mg/shimmer_scope.h"
#include "app/kit/mg/skeleton_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QVariantAnimation>

#include <algorithm>
#include <vector>

using namespace vellora::kit;

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 15;

QWidget* buildView() {
  auto* view = new QWidget;
  auto* grid = new QGridLayout(view);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(8);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) grid->addWidget(new SkeletonBox(42, 54.0), r, c);
  }
  view->resize(1280, 800);
  view->show();
  QApplication::processEvents();
  return view;
}

struct Figures {
  double medianMs;
  double worstMs;
};

// Paints the whole view once per tick, moving the animation on before each paint.
Figures measure(QWidget* view, QVariantAnimation* animation, int ticks) {
  QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> times;
  times.reserve(ticks);
  for (int i = 0; i < ticks; ++i) {
    if (animation) animation->setCurrentTime((i * 16) % animation->duration());
    QElapsedTimer clock;
    clock.start();
    view->render(&target);
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int ticks = argc > 1 ? std::max(10, atoi(argv[1])) : 300;

  QWidget* flat = buildView();
  QWidget* shimmering = buildView();
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(1.0);
  animation.setDuration(1500);
  ShimmerScope::install(shimmering, {&animation, QfColor::fromArgb32(0xFFE6E6E6),
                                     QfColor::fromArgb32(0xFFF5F5F5), shimmering});
  QApplication::processEvents();

  // An untimed pass of each first.
  measure(flat, nullptr, 20);
  measure(shimmering, &animation, 20);
  const Figures flatFigures = measure(flat, nullptr, ticks);
  const Figures shimmerFigures = measure(shimmering, &animation, ticks);

  QTextStream out(stdout);
  out << "skeleton boxes: " << kColumns * kRows << " in 1280x800, " << ticks << " ticks\n";
  out << "flat:    median " << flatFigures.medianMs << " ms, worst " << flatFigures.worstMs
      << " ms\n";
  out << "shimmer: median " << shimmerFigures.medianMs << " ms, worst " << shimmerFigures.worstMs
      << " ms\n";
  const double ratio = shimmerFigures.medianMs / flatFigures.medianMs;
  out << "ratio shimmer/flat: " << ratio
      << " (target <= 2), frame under 4 ms: " << (shimmerFigures.medianMs < 4 ? "yes" : "no")
      << '\n';
  delete flat;
  delete shimmering;
  return 0;
}
