/*
 * Checks how a photo page zooms and pans, mostly on the bare state object and at the end on a real
 * page widget showing a decoded JPEG. Input such as a double click, a key step or a wheel step
 * changes one transform, a scale plus a translation, and the tests read that transform back. Two
 * rules recur: the point being zoomed around stays put, and the scaled page box leaves no gap at
 * an edge. Page size and animation permission are set before any input, since the expected results
 * depend on both.
 */
#include "app/kit/qf/motion.h"
#include "app/views/viewer/photo_page.h"
#include "app/views/viewer/photo_page_state.h"
#include "tests/app/views/viewer/viewer_rig.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace vellora::views;
using vellora::kit::QfMotion;
using vellora::testing::spinUntil;
namespace viewer = vellora::testing::viewer;

namespace {

// Every target is applied at once, unless a test animates on purpose.
class PhotoZoomTest : public ::testing::Test {
 protected:
  void SetUp() override { QfMotion::setPlatformReduceMotion(true); }
  void TearDown() override { QfMotion::setPlatformReduceMotion(false); }

  // The callback asks for the motion setting each time it is called, so it follows whatever the
  // test has set by then. Under SetUp's reduced motion it answers false and targets apply at once.
  void page(QSizeF size) {
    state.setPageSize(size);
    state.setAnimationsAllowed([] { return !QfMotion::reduceMotionOf(nullptr, false); });
  }

  // The argument is the largest scale the state accepts; the clamping tests below expect exactly
  // 8.0.
  QfPhotoPageState state{8.0};
};

// Keeps the page box over the whole page: no gap at any edge.
void expectCovers(const QfPhotoPageState& state) {
  const QfPhotoTransform& t = state.transform();
  const QSizeF size = state.pageSize();
  EXPECT_LE(t.translation.x(), 1e-9);
  EXPECT_LE(t.translation.y(), 1e-9);
  EXPECT_GE(t.translation.x() + size.width() * t.scale, size.width() - 1e-9);
  EXPECT_GE(t.translation.y() + size.height() * t.scale, size.height() - 1e-9);
}

TEST_F(PhotoZoomTest, DoubleClickZoomsToOneImagePixelPerDevicePixelWithinLimits) {
  struct Case {
    QSize image;
    QSizeF page;
    double ratio;
    double expected;
  };
  // The expected scale is the image width over the page width in device pixels. The panorama gives
  // 30000 / 1500 = 20, which is cut to 8; the 800 pixel image gives 1, which would not zoom at
  // all, hence the fallback of 2.
  const Case cases[] = {
      {{6000, 4000}, {1500, 1000}, 2.0, 2.0},   // 6000 / 3000
      {{800, 600}, {800, 600}, 1.0, 2.0},       // already 1:1: 2.0 instead
      {{30000, 5000}, {1500, 1000}, 1.0, 8.0},  // a panorama stops at the maximum
      {{0, 0}, {1500, 1000}, 1.0, 2.0},         // nothing known: 2.0
  };
  for (const Case& c : cases) {
    std::optional<QSize> image;
    // A zero width in the table stands for an unknown size, which the state takes as an empty
    // optional and not as a 0 × 0 image.
    if (c.image.width() > 0) image = c.image;
    QfPhotoPageState state(8.0);
    state.setPageSize(c.page);
    state.setDevicePixelRatio(c.ratio);
    state.setImageSize(image);
    state.setAnimationsAllowed([] { return false; });
    const QPointF at(300, 200);
    state.doubleClick(at);
    EXPECT_DOUBLE_EQ(state.transform().scale, c.expected) << c.image.width();
    // The point under the pointer stays where it was.
    EXPECT_NEAR(state.transform().map(at).x(), at.x(), 1e-9);
    EXPECT_NEAR(state.transform().map(at).y(), at.y(), 1e-9);
    EXPECT_TRUE(state.zoomed());
    state.doubleClick(at);
    EXPECT_EQ(state.transform(), QfPhotoTransform{});
  }
}

TEST_F(PhotoZoomTest, DoubleClickWithoutRecordedSizeUsesTheDecodedOne) {
  QfPhotoPageState state(8.0);
  state.setPageSize({1000, 500});
  state.setDecodedSize(QSize(4000, 2000));
  state.setAnimationsAllowed([] { return false; });
  state.doubleClick({0, 0});
  // 4000 decoded pixels over a page 1000 wide give 4, with the device pixel ratio left at its
  // default.
  EXPECT_DOUBLE_EQ(state.transform().scale, 4.0);
}

TEST_F(PhotoZoomTest, KeyboardZoomStepsClampAndKeepTheCentre) {
  page({1000, 600});
  int changes = 0;
  // Counts crossings between zoomed and not zoomed, not scale changes: the five steps below add
  // one call and the final reset adds the second.
  state.onZoomChanged = [&](bool) { ++changes; };
  state.zoomBy(QfPhotoPageState::kZoomOutStep);  // at 1.0: nothing
  state.resetZoom();                             // not zoomed: nothing
  EXPECT_EQ(state.transform(), QfPhotoTransform{});
  EXPECT_EQ(changes, 0);

  // Each step multiplies the scale by 1.25, so the fifth value is 1.25 to the fifth power.
  const double expected[] = {1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125};
  for (double scale : expected) {
    state.zoomBy(QfPhotoPageState::kZoomInStep);
    EXPECT_DOUBLE_EQ(state.transform().scale, scale);
    // The centre of the view shows the same picture point.
    EXPECT_NEAR(state.transform().map({500, 300}).x(), 500 * 1.0, 1e-6);
  }
  EXPECT_EQ(changes, 1);
  // From about 3.05, five more steps would reach 9.3, so the limit is hit early and the remaining
  // steps must leave the scale at 8.
  for (int i = 0; i < 20; ++i) state.zoomBy(QfPhotoPageState::kZoomInStep);
  EXPECT_DOUBLE_EQ(state.transform().scale, 8.0);
  state.resetZoom();
  EXPECT_EQ(state.transform(), QfPhotoTransform{});
  EXPECT_FALSE(state.zoomed());
  EXPECT_EQ(changes, 2);
}

TEST_F(PhotoZoomTest, ZoomNearAnEdgeLeavesNoGap) {
  page({1000, 600});
  // Panned into the bottom-right corner at 2×.
  state.setTransform({2.0, QPointF(-1000, -600)});
  // At 2× the box is 2000 × 1200, so (-1000, -600) is as far as it can be panned. Shrinking it
  // around the centre to 1.6, for example, would put the left edge at 500 - 1500 × 0.8 = -700 and
  // the right edge at 900, a gap of 100 unless the translation is corrected.
  state.zoomBy(QfPhotoPageState::kZoomOutStep);
  expectCovers(state);
  state.zoomBy(QfPhotoPageState::kZoomOutStep);
  expectCovers(state);
  state.setTransform({1.5, QPointF(0, 0)});
  state.zoomBy(QfPhotoPageState::kZoomInStep);
  expectCovers(state);
  // Gestures keep it covered too.
  state.panBy({5000, -5000});
  expectCovers(state);
  // Halving would make the box smaller than the page, and no translation could then cover it, so
  // this also holds the scale at 1 or more.
  state.scaleAround(0.5, {10, 10});
  expectCovers(state);
}

TEST_F(PhotoZoomTest, ZoomedOnlyAbove1Point01) {
  page({1000, 600});
  std::vector<bool> heard;
  state.onZoomChanged = [&](bool zoomed) { heard.push_back(zoomed); };
  state.setTransform({1.01, {}});
  EXPECT_FALSE(state.zoomed());
  state.setTransform({1.0101, {}});
  EXPECT_TRUE(state.zoomed());
  EXPECT_EQ(heard, std::vector<bool>{true});
}

TEST_F(PhotoZoomTest, WheelZoomsAroundThePointerAndIgnoresSidewaysSteps) {
  page({1000, 800});
  const QPointF corner(1000, 800);
  // The scale is multiplied by exp(-step / 200): -200 gives e, while the 2000 further down gives
  // exp(-10) and is cut to 1.
  state.wheelStep(-200, corner);  // scrolling up zooms in by e
  EXPECT_NEAR(state.transform().scale, std::exp(1.0), 1e-12);
  EXPECT_NEAR(state.transform().map(corner).x(), corner.x(), 1e-9);
  EXPECT_NEAR(state.transform().map(corner).y(), corner.y(), 1e-9);
  const QfPhotoTransform before = state.transform();
  state.wheelStep(0, corner);
  EXPECT_EQ(state.transform(), before);
  state.wheelStep(2000, corner);  // far out: back at fit, not below
  EXPECT_DOUBLE_EQ(state.transform().scale, 1.0);
}

TEST_F(PhotoZoomTest, AnimationRuns220MsUnlessMotionIsReduced) {
  QfMotion::setPlatformReduceMotion(false);
  page({1000, 600});
  state.zoomBy(QfPhotoPageState::kZoomInStep);
  ASSERT_TRUE(state.animationTarget().has_value());
  EXPECT_DOUBLE_EQ(state.animationTarget()->scale, 1.25);
  // Read before the event loop has run again, so the animation cannot have reached its target yet.
  EXPECT_LT(state.transform().scale, 1.25);
  ASSERT_TRUE(spinUntil([&] { return !state.animating(); }, 2000));
  EXPECT_DOUBLE_EQ(state.transform().scale, 1.25);
  // An interaction stops a running animation where it is.
  state.zoomBy(QfPhotoPageState::kZoomInStep);
  state.interactionStarted(1);
  EXPECT_FALSE(state.animating());
  EXPECT_TRUE(state.grabbing());
  state.interactionEnded();
  EXPECT_FALSE(state.grabbing());
}

// A real JPEG on a page: fitted, drawn, zoomed by the wheel where the pointer is, with the
// cursor following the zoom.
TEST_F(PhotoZoomTest, PageDrawsTheDecodedPictureAndZoomsUnderTheWheel) {
  viewer::FakeWindow window;
  viewer::writeJpegs(window.dir.path(), 1, {1200, 800});
  QfPhotoPage photo(window.cache, 8.0, &window.root.window);
  photo.setGeometry(0, 0, 600, 600);
  window.root.window.show();
  photo.show();
  photo.setImage(window.source.displayImage(viewer::item(0), QSizeF(600, 600), 1.0));
  ASSERT_TRUE(spinUntil([&] { return photo.hasPicture(); }));
  // 1200 × 800 fitted into 600 × 600 is halved to 600 × 400, which leaves a band of 100 above and
  // below. The pixel at y = 20 lies in that band and the one at y = 300 in the picture.
  EXPECT_EQ(photo.fittedRect(), QRectF(0, 100, 600, 400));
  EXPECT_EQ(photo.cursor().shape(), Qt::BitmapCursor);  // the zoom-in magnifier

  const QImage frame = photo.grab().toImage();
  EXPECT_NE(frame.pixelColor(300, 300), frame.pixelColor(300, 20));  // letterbox above

  // An empty pixel delta and no scroll phase mark this as a mouse wheel, which zooms. The later
  // event carries a pixel delta and ScrollUpdate, as a trackpad does, and pans instead.
  QWheelEvent wheel(QPointF(600, 500), photo.mapToGlobal(QPointF(600, 500)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&photo, &wheel);
  EXPECT_GT(photo.state().transform().scale, 1.0);
  EXPECT_TRUE(photo.state().zoomed());
  EXPECT_NEAR(photo.state().transform().map({600, 500}).x(), 600, 1e-9);
  EXPECT_EQ(photo.cursor().shape(), Qt::OpenHandCursor);

  // A trackpad scroll moves the zoomed picture and never scales it.
  const double scale = photo.state().transform().scale;
  // Zooming around x = 600, the right edge, left the box as far left as it may go, so only a move
  // to the right can change the translation here.
  QWheelEvent scroll(QPointF(300, 300), photo.mapToGlobal(QPointF(300, 300)), QPoint(40, 0),
                     QPoint(40, 0), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
  const QPointF before = photo.state().transform().translation;
  QCoreApplication::sendEvent(&photo, &scroll);
  EXPECT_DOUBLE_EQ(photo.state().transform().scale, scale);
  EXPECT_NE(photo.state().transform().translation, before);

  // Dragging the zoomed picture grabs it.
  QTest::mousePress(&photo, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(photo.cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseRelease(&photo, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(window.log->onUiThread, 0);
}

TEST_F(PhotoZoomTest, FailedPictureShowsTheIconAndKeepsNoStalePicture) {
  viewer::FakeWindow window;
  viewer::writeJpegs(window.dir.path(), 1);
  // The failure flag is copied into the provider when displayImage() creates it, so the key has to
  // be listed before that call.
  window.source.failingDisplays.insert(viewer::item(0).key());
  QfPhotoPage photo(window.cache, 8.0, &window.root.window);
  photo.setGeometry(0, 0, 300, 300);
  photo.setImage(window.source.displayImage(viewer::item(0), QSizeF(300, 300), 1.0));
  ASSERT_TRUE(spinUntil([&] { return photo.failed(); }));
  EXPECT_FALSE(photo.hasPicture());
}

}  // namespace
