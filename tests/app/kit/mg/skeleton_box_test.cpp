#include "app/kit/mg/skeleton_box.h"
#include "app/kit/mg/shimmer_scope.h"

#include <QApplication>
#include <QImage>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora::kit;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
 public:
  EventCounter(QObject* target, QEvent::Type type) : type_(type) {
    target->installEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count;
    return false;
  }

 private:
  QEvent::Type type_;
};

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The colour of the shimmer gradient laid across a span of width `s` at span position `u`.
QColor expectedAt(double u, double s, double t, QColor base, QColor highlight) {
  const double left = 2 * t * s - s;
  const double f = std::clamp((u - left) / s, 0.0, 1.0);
  double w = 0;  // weight of the highlight
  if (f > 0.35 && f < 0.5) w = (f - 0.35) / 0.15;
  if (f >= 0.5 && f < 0.65) w = (0.65 - f) / 0.15;
  auto mix = [w](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * w)); };
  return QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                mix(base.blue(), highlight.blue()));
}

bool near(QColor a, QColor b, int tolerance = 4) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(SkeletonBoxTest, SizeFollowsPreferredWidthAndLimits) {
  const struct {
    const char* what;
    std::optional<double> width;
    double height;
    QSizeF minimum;
    QSizeF maximum;
    QSizeF expected;
  } cases[] = {
      {"no width takes the bounded maximum", std::nullopt, 10, {0, 0}, {300, 100}, {300, 10}},
      {"no width and unbounded takes the minimum", std::nullopt, 10, {0, 0}, {kInf, kInf}, {0, 10}},
      {"unbounded with a tight minimum", std::nullopt, 10, {50, 0}, {kInf, kInf}, {50, 10}},
      {"preferred width within limits", 120.0, 16, {0, 0}, {300, 100}, {120, 16}},
      {"preferred width clamped down", 500.0, 16, {0, 0}, {300, 100}, {300, 16}},
      {"preferred width clamped up", 10.0, 16, {40, 20}, {300, 100}, {40, 20}},
      {"height clamped to the maximum", 10.0, 200, {0, 0}, {300, 100}, {10, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SkeletonBox::sizeFor(c.width, c.height, c.minimum, c.maximum), c.expected) << c.what;
  }
  // In a widget layout without a bound the box stays at its size hint: 0 wide.
  SkeletonBox free(10);
  EXPECT_EQ(free.sizeHint(), QSize(0, 10));
  EXPECT_EQ(free.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  SkeletonBox fixed(16, 16.0);
  EXPECT_EQ(fixed.sizeHint(), QSize(16, 16));
}

TEST(SkeletonBoxTest, BoxesInOneSpanShowOneBand) {
  const QColor base(40, 40, 40);
  const QColor highlight(240, 240, 240);
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(1.0);
  animation.setDuration(1000);
  animation.setCurrentTime(500);  // t = 0.5

  QWidget span;
  span.resize(400, 40);
  auto* first = new SkeletonBox(20, 100.0, 4, &span);
  first->setGeometry(120, 10, 100, 20);
  auto* second = new SkeletonBox(20, 100.0, 4, &span);
  second->setGeometry(240, 10, 100, 20);
  ShimmerScope::install(
      &span, {&animation, QfColor::fromQColor(base), QfColor::fromQColor(highlight), &span});
  span.show();
  settle();

  const QImage picture = span.grab().toImage();
  // The band is centred on span x = 200 and crosses both boxes as one gradient.
  for (int u : {125, 150, 180, 200, 215, 245, 255, 280, 330}) {
    const QColor got = picture.pixelColor(u, 20);
    const QColor want = expectedAt(u + 0.5, 400, 0.5, base, highlight);
    EXPECT_TRUE(near(got, want)) << "x " << u << ": " << got.name().toStdString() << " vs "
                                 << want.name().toStdString();
  }
  EXPECT_TRUE(near(picture.pixelColor(200, 20), highlight, 8));

  // A tick moves the band: at t = 0 it stands a span width to the left, every box is base.
  animation.setCurrentTime(0);
  settle();
  const QImage moved = span.grab().toImage();
  EXPECT_TRUE(near(moved.pixelColor(200, 20), base));
  EXPECT_TRUE(near(moved.pixelColor(300, 20), base));
}

TEST(SkeletonBoxTest, PaintsFlatWithoutScopeOrUsableSpan) {
  // No scope: flat #FFE0E0E0.
  QWidget plain;
  plain.resize(100, 30);
  auto* box = new SkeletonBox(20, 80.0, 4, &plain);
  box->setGeometry(10, 5, 80, 20);
  plain.show();
  settle();
  EXPECT_EQ(box->baseColor(), SkeletonBox::kFlatColor);
  EXPECT_EQ(plain.grab().toImage().pixelColor(50, 15), QColor(0xE0, 0xE0, 0xE0));

  // A span that is not shown, and one 0 wide: flat in the base colour.
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(1.0);
  animation.setDuration(1000);
  animation.setCurrentTime(500);
  const QColor base(10, 120, 10);
  for (int spanWidth : {200, 0}) {
    QWidget host;
    host.resize(200, 30);
    auto* spanWidget = new QWidget(&host);
    spanWidget->setGeometry(0, 0, spanWidth, 30);
    if (spanWidth > 0) spanWidget->hide();
    auto* inside = new SkeletonBox(20, 200.0, 4, &host);
    inside->setGeometry(0, 5, 200, 20);
    ShimmerScope::install(&host, {&animation, QfColor::fromQColor(base), kQfWhite, spanWidget});
    host.show();
    settle();
    EXPECT_TRUE(near(host.grab().toImage().pixelColor(100, 15), base, 1)) << spanWidth;
  }
}

TEST(SkeletonBoxTest, OnlyRealChangesRepaintAndTicksNeverRelayout) {
  QVariantAnimation animation;
  animation.setStartValue(0.0);
  animation.setEndValue(1.0);
  animation.setDuration(1000);
  QWidget span;
  span.resize(200, 30);
  auto* box = new SkeletonBox(20, 100.0, 4, &span);
  box->setGeometry(0, 0, 100, 20);
  ShimmerScope* scope =
      ShimmerScope::install(&span, {&animation, QfColor::fromArgb32(0xFF303030), kQfWhite, &span});
  span.show();
  settle();

  EventCounter paints(box, QEvent::Paint);
  EventCounter layouts(&span, QEvent::LayoutRequest);
  int scopeChanges = 0;
  QObject::connect(scope, &ShimmerScope::changed, [&] { ++scopeChanges; });

  // The same values again, directly and through the scope: nothing to paint.
  box->setBaseColor(QfColor::fromArgb32(0xFF303030));
  box->setHighlightColor(kQfWhite);
  box->setAnimation(&animation);
  box->setSpan(&span);
  box->setRadius(4);
  scope->setData({&animation, QfColor::fromArgb32(0xFF303030), kQfWhite, &span});
  settle();
  EXPECT_EQ(paints.count, 0);
  EXPECT_EQ(scopeChanges, 0);

  // A tick repaints without a layout request.
  animation.setCurrentTime(300);
  settle();
  EXPECT_GT(paints.count, 0);
  EXPECT_EQ(layouts.count, 0);

  // A colour that differs in value reaches the box through the scope and repaints.
  paints.count = 0;
  scope->setData({&animation, QfColor::fromArgb32(0xFF404040), kQfWhite, &span});
  settle();
  EXPECT_EQ(scopeChanges, 1);
  EXPECT_EQ(box->baseColor(), QfColor::fromArgb32(0xFF404040));
  EXPECT_GT(paints.count, 0);

  // Another animation object moves the listener: the old one no longer repaints the box.
  QVariantAnimation other;
  other.setStartValue(0.0);
  other.setEndValue(1.0);
  other.setDuration(1000);
  scope->setData({&other, QfColor::fromArgb32(0xFF404040), kQfWhite, &span});
  settle();
  paints.count = 0;
  animation.setCurrentTime(700);
  settle();
  EXPECT_EQ(paints.count, 0);
  other.setCurrentTime(700);
  settle();
  EXPECT_GT(paints.count, 0);

  // A size change asks for a new layout.
  box->setBoxHeight(24);
  settle();
  EXPECT_GT(layouts.count, 0);
}

}  // namespace
