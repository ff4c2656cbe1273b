/*
 * Tests the progress bar's painting, gliding and accessibility, and the shimmer that sweeps across
 * skeleton boxes. Painting is judged by grabbing a widget into an image and comparing a few pixels
 * with palette colours, within a tolerance. Bar values are clamped first, then shown at once or
 * approached by an animation, depending on the reduced motion setting. That setting belongs to the
 * whole process, so ReducedMotion ties it to a scope.
 */
#include "app/kit/mg/loading_shimmer.h"
#include "app/kit/mg/progress_bar.h"
#include "app/kit/mg/shimmer_scope.h"
#include "app/kit/mg/skeleton_box.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora::kit;

namespace {

// Handling one event can post others, such as a layout request followed by a repaint, so a single
// pass may not be enough.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Compares channel by channel and ignores alpha. The tolerance absorbs small rounding and blending
// differences in a grabbed picture.
bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Platform reduce-motion for one test.
struct ReducedMotion {
  explicit ReducedMotion(bool on) { QfMotion::setPlatformReduceMotion(on); }
  // Runs on an early return from a failed ASSERT too, so later tests do not inherit the setting.
  // It sets false whatever the value was before, so these objects must not be nested.
  ~ReducedMotion() { QfMotion::setPlatformReduceMotion(false); }
};

}  // namespace

// Samples one pixel near each end, far enough in to avoid the rounded corners. At 0.5 the fill
// covers 100 of 200 px, which takes in x = 4 from left to right and x = 195 from right to left.
TEST(MgProgressBarTest, FillsTheClampedValueFromTheLeadingEdge) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    bool startFilled;  // at x = 4
    bool endFilled;    // at x = 195
    Qt::LayoutDirection direction;
  } cases[] = {
      {1.7, true, true, Qt::LeftToRight},   {-0.2, false, false, Qt::LeftToRight},
      {nan, false, false, Qt::LeftToRight}, {0.5, true, false, Qt::LeftToRight},
      {0.5, false, true, Qt::RightToLeft},
  };
  for (const auto& c : cases) {
    MgProgressBar bar(c.value);
    bar.setLayoutDirection(c.direction);
    bar.resize(200, MgProgressBar::kHeight);
    const QfPalette& palette = QfPalette::of(&bar);
    const QImage picture = bar.grab().toImage();
    const QColor fill = palette.paintedTrackValue().toQColor();
    const QColor track = palette.paintedTrack().toQColor();
    EXPECT_TRUE(near(picture.pixelColor(4, 3), c.startFilled ? fill : track)) << c.value;
    EXPECT_TRUE(near(picture.pixelColor(195, 3), c.endFilled ? fill : track)) << c.value;
    // This also proves that NaN is replaced by a real number, because NaN does not compare equal
    // even to itself.
    EXPECT_EQ(bar.shownValue(), MgProgressBar::clampedValue(c.value));
  }
}

TEST(MgProgressBarTest, GlidesToNewValuesOnlyAndJumpsUnderReducedMotion) {
  MgProgressBar bar(0.3);
  bar.resize(200, MgProgressBar::kHeight);
  bar.show();
  // Setting the present value must not start a run, or each refresh with unchanged data would
  // animate.
  bar.setValue(0.3);
  EXPECT_FALSE(bar.isAnimating()) << "the value it has";

  bar.setValue(1.5);
  EXPECT_TRUE(bar.isAnimating());
  EXPECT_EQ(bar.target(), 1.0);
  EXPECT_DOUBLE_EQ(bar.shownValue(), 0.3) << "the run starts from what shows";
  // By the last check the first run has had about 240 ms. Had the second call restarted it, the
  // new run would have had just 90 ms and could still be going.
  QTest::qWait(150);
  bar.setValue(2.0);  // clamps to the same target: the run goes on, not again
  QTest::qWait(90);
  EXPECT_FALSE(bar.isAnimating());
  EXPECT_EQ(bar.shownValue(), 1.0);

  // Holds to the end of the test. The new value differs from the one shown, so without reduced
  // motion this call would start a glide.
  const ReducedMotion reduced(true);
  bar.setValue(0.25);
  EXPECT_FALSE(bar.isAnimating());
  EXPECT_EQ(bar.shownValue(), 0.25);
}

// The role depends on the text: a number with or without a percent sign makes a progress bar,
// while empty text, words or trailing characters do not. The name and the text itself are passed
// on unchanged in every case.
TEST(MgProgressBarTest, ANumberValueTextMakesAProgressBarFrom0To100) {
  const struct {
    const char* text;
    bool progress;
  } cases[] = {{"abc", false}, {"42%", true}, {"42", true}, {"", false}, {"42 %s", false}};
  MgProgressBar bar(0.42);
  bar.setAccessibleLabel(QStringLiteral("Upload"));
  for (const auto& c : cases) {
    bar.setAccessibleValueText(QString::fromUtf8(c.text));
    // Queried again for each text, since both the role and the presence of a value interface have
    // to follow the change on the same widget.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Upload"));
    EXPECT_EQ(node->text(QAccessible::Value), QString::fromUtf8(c.text));
    EXPECT_EQ(node->role() == QAccessible::ProgressBar, c.progress) << c.text;
    QAccessibleValueInterface* value = node->valueInterface();
    EXPECT_EQ(value != nullptr, c.progress) << c.text;
    if (value) {
      // The range is in percent although the bar itself takes values from 0 to 1.
      EXPECT_EQ(value->minimumValue().toInt(), 0);
      EXPECT_EQ(value->maximumValue().toInt(), 100);
    }
  }
}

TEST(MgLoadingShimmerTest, BoxesBelowShareOneBandAndStayStillUnderReducedMotion) {
  // The boxes cover x 120 to 220 and 240 to 340 in an area 400 wide. One shared band across that
  // area lights them differently, where a band for each box would light both alike.
  auto* content = new QWidget;
  auto* first = new SkeletonBox(20, 100.0, 4, content);
  first->setGeometry(120, 10, 100, 20);
  auto* second = new SkeletonBox(20, 100.0, 4, content);
  second->setGeometry(240, 10, 100, 20);
  MgLoadingShimmer shimmer(content, QStringLiteral("Loading"));
  shimmer.resize(400, 40);
  shimmer.show();
  settle();

  QVariantAnimation* sweep = shimmer.animation();
  ASSERT_NE(sweep, nullptr);
  EXPECT_EQ(sweep->duration(), MgLoadingShimmer::kPeriodMs);
  // Qt repeats an animation without end for a loop count of -1, so the duration checked above is
  // that of one sweep.
  EXPECT_EQ(sweep->loopCount(), -1);
  for (SkeletonBox* box : {first, second}) {
    // Sharing the animation keeps the boxes in step, and sharing the span makes them measure the
    // band's position across the same area.
    EXPECT_EQ(box->animation(), sweep);
    EXPECT_EQ(box->span(), &shimmer);
  }
  EXPECT_TRUE(shimmer.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(shimmer.accessibleName(), QStringLiteral("Loading"));

  // Halfway through a sweep the band's centre lies at the middle of the whole area (x 200, in
  // the first box, 40 px from the second): both boxes are lighter on the side near it.
  sweep->pause();
  sweep->setCurrentTime(MgLoadingShimmer::kPeriodMs / 2);
  settle();
  const QImage picture = shimmer.grab().toImage();
  const QColor base = QfPalette::of(&shimmer).paintedTrack().toQColor();
  EXPECT_TRUE(near(picture.pixelColor(125, 20), base));
  EXPECT_TRUE(near(picture.pixelColor(335, 20), base));
  EXPECT_GT(picture.pixelColor(200, 20).lightness(), picture.pixelColor(125, 20).lightness());
  EXPECT_GT(picture.pixelColor(242, 20).lightness(), picture.pixelColor(335, 20).lightness());

  const ReducedMotion reduced(true);
  // The change takes effect once events have run. From here the test asks for the animation anew
  // and no longer uses sweep, which may be gone.
  settle();
  EXPECT_EQ(shimmer.animation(), nullptr) << "no sweep left running";
  EXPECT_EQ(first->animation(), nullptr);
  const QImage still = shimmer.grab().toImage();
  // Reads the same four columns as before, now all in the base colour, so the highlight has
  // vanished and not merely stopped in place.
  for (int x : {125, 200, 242, 335}) EXPECT_TRUE(near(still.pixelColor(x, 20), base)) << x;
}
