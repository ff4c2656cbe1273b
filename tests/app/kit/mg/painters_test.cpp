#include "app/kit/mg/drop_target_painter.h"
#include "app/kit/mg/progress_track_painter.h"
#include "app/kit/mg/rubber_band_painter.h"
#include "app/kit/mg/skeleton_box.h"
#include "app/kit/mg/skeleton_list.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vellora::kit;

namespace {

const QfColor kTrack = QfColor::fromArgb32(0xFF0000FF);
const QfColor kFill = QfColor::fromArgb32(0xFFFF0000);

QImage paintTrack(std::optional<double> progress, Qt::LayoutDirection direction) {
  QImage image(200, 6, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ProgressTrackPainter track{{}, kTrack, kFill, direction};
  if (progress) track.progress = [p = *progress] { return p; };
  track.paint(painter, QSizeF(image.size()));
  return image;
}

// Which columns of the track's middle line are mostly fill.
std::vector<bool> filledColumns(const QImage& image) {
  std::vector<bool> out;
  for (int x = 0; x < image.width(); ++x) out.push_back(qRed(image.pixel(x, 3)) > 128);
  return out;
}

TEST(ProgressTrackPainterTest, FillFollowsProgressAndDirection) {
  const struct {
    const char* what;
    std::optional<double> progress;
    Qt::LayoutDirection direction;
    int from, to;  // filled columns [from, to)
  } cases[] = {
      {"nothing done paints only the track", 0.0, Qt::LeftToRight, 0, 0},
      {"all done fills it", 1.0, Qt::LeftToRight, 0, 200},
      {"a quarter from the left", 0.25, Qt::LeftToRight, 0, 50},
      {"a quarter from the right in right-to-left text", 0.25, Qt::RightToLeft, 150, 200},
      {"no progress: the fixed middle stretch", std::nullopt, Qt::LeftToRight, 65, 135},
  };
  for (const auto& c : cases) {
    const std::vector<bool> filled = filledColumns(paintTrack(c.progress, c.direction));
    for (int x = 0; x < 200; ++x) {
      // The rounded ends of the fill leave a column or two either way.
      if (std::abs(x - c.from) <= 2 || std::abs(x - c.to) <= 2) continue;
      EXPECT_EQ(filled[std::size_t(x)], x >= c.from && x < c.to) << c.what << " at " << x;
    }
  }
  EXPECT_TRUE(ProgressTrackPainter{}.shouldRepaint(ProgressTrackPainter{}));
}

TEST(DropTargetPainterTest, DashesStartAtTheOutlineStartWithFourPixelGaps) {
  QImage image(300, 120, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DropTargetPainter{QfColor::fromArgb32(0xFF000000), QfColor::fromArgb32(0x00FFFFFF)}.paint(
      painter, QRectF(image.rect()));
  painter.end();

  // The outline starts on its left side at the top of the straight part (y = 2 + 8) and runs
  // clockwise: a quarter circle of radius 8, then the top edge from x = 10. Along the top edge,
  // at distance d from the start, dashes cover d mod 10 in [0, 6).
  const double arc = std::numbers::pi / 2 * 8;
  int checked = 0;
  for (int x = 12; x < 280; ++x) {
    const double d = arc + (x + 0.5 - 10);
    const double phase = std::fmod(d, 10);
    if (phase < 1 || (phase > 5 && phase < 7) || phase > 9) continue;  // near a dash end
    const bool inked = qRed(image.pixel(x, 2)) < 128;
    EXPECT_EQ(inked, phase < 6) << "x " << x << ", phase " << phase;
    ++checked;
  }
  EXPECT_GT(checked, 100);
  // The first dash covers the start of the outline.
  EXPECT_LT(qRed(image.pixel(2, 9)), 128);
  // The left side is the outline's last stretch (from d = 4 arcs + 660 at its bottom, y = 110).
  EXPECT_LT(qRed(image.pixel(2, 67)), 128) << "a dash on the left side";
  EXPECT_GT(qRed(image.pixel(2, 62)), 128) << "a gap on the left side";
}

TEST(RubberBandPainterTest, BandIsClippedAndAbsentBandPaintsNothing) {
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  RubberBandPainter{std::nullopt, QfColor::fromArgb32(0xFF0000FF)}.paint(painter, image.rect());
  EXPECT_EQ(image.pixel(50, 50), qRgb(255, 255, 255));
  RubberBandPainter{QRectF(20, 20, 200, 40), QfColor::fromArgb32(0xFF0000FF)}.paint(
      painter, QRectF(0, 0, 60, 100));
  painter.end();
  EXPECT_EQ(image.pixel(40, 20), qRgb(0, 0, 255)) << "the 1 px edge";
  const QRgb inside = image.pixel(40, 40);
  EXPECT_NEAR(qRed(inside), 255 * 0.88, 2) << "fill at alpha 0.12";
  EXPECT_EQ(image.pixel(80, 40), qRgb(255, 255, 255)) << "clipped to the painted area";
}

TEST(SkeletonListTest, LineWidthsCycleThroughTheShares) {
  SkeletonList list(8);
  list.resize(440, 300);
  list.show();
  QApplication::processEvents();
  const double free = 440 - 8 - 16 - 8 - 8;  // padding, box, gap, padding
  const double shares[] = {0.72, 0.5, 0.86, 0.6, 0.4, 0.78, 0.72, 0.5};
  for (int row = 0; row < 8; ++row) {
    EXPECT_DOUBLE_EQ(*list.line(row)->preferredWidth(), free * shares[row]) << row;
    EXPECT_EQ(list.line(row)->width(), int(std::ceil(free * shares[row]))) << row;
  }
}

}  // namespace
